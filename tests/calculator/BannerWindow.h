#pragma once

// A window of the main window's size with the banner's placeholder where the main window has it
// (hidden, as before the banner shows), for the banner's tests.

#include <QWidget>

namespace testsupport {

struct BannerWindow {
    BannerWindow()
    {
        window.resize(474, 212);
        host = new QWidget(&window);
        host->setGeometry(0, 152, 474, 60);
        host->hide();
    }
    QWidget window;
    QWidget *host = nullptr;
};

} // namespace testsupport
