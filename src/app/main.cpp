#include "app/app_startup.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    ostreva::AppStartup::prepareProcess();
    QApplication app(argc, argv);
    ostreva::AppStartup startup;
    startup.show();
    return app.exec();
}
