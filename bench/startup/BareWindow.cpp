// The yardstick: a bare Qt Widgets window of the main window's size with a three-menu bar.

#include "bench/startup/PaintExit.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    PaintExit exitOnPaint([](QWidget *) { return true; });
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&Soubor"));
    window.menuBar()->addMenu(QStringLiteral("&Nastavení"));
    window.menuBar()->addMenu(QStringLiteral("Nápo&věda"));
    window.resize(474, 212);
    window.show();
    return app.exec();
}
