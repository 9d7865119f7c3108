// Zundial: a softphone for the subscribers of a prepaid calling operator.
#include <QApplication>

#include "app/zundial_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    zundial::app::CZundialApp theApp;
    theApp.InitInstance();
    return 0;
}
