#include "app/PelmaticApp.h"

int main(int argc, char** argv)
{
    pelmatic::app::CPelmaticApp app(argc, argv);
    if (!app.InitInstance())
        return 1;
    return app.exec();
}
