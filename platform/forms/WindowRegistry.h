#pragma once

// Every window of the program by its class name, so that a test can create each one and check
// that its description loads and its handlers bind.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

namespace forms {

using WindowFactory = std::function<std::unique_ptr<QWidget>()>;

void registerWindow(const QString &name, WindowFactory factory);
QStringList registeredWindows();
// Creates the named window; raises EFormError for an unknown name.
std::unique_ptr<QWidget> createWindow(const QString &name);

struct WindowRegistrar {
    WindowRegistrar(const char *name, WindowFactory factory);
};

} // namespace forms

// In the window's .cpp: KVOR_REGISTER_WINDOW(TfrmAbout); the class needs a constructor that
// can be called with no arguments (an owner defaulting to none).
#define KVOR_REGISTER_WINDOW(Class)                                                                \
    static const ::forms::WindowRegistrar kvorWindowRegistrar_##Class(                             \
        #Class, [] { return std::unique_ptr<QWidget>(new Class()); })
