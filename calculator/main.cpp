// Ledvor: the deadline calculator.

#include "calculator/Startup.h"
#include "calculator/fMain.h"
#include "platform/forms/Application.h"

int main(int argc, char **argv)
{
    // The banner's web view shares the application's OpenGL contexts; this must precede the
    // application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    forms::Application app(argc, argv);
    return startup::run(app, [] { return std::make_unique<TfrmMain>(); });
}
