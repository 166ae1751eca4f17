#include "app/PelmaticApp.h"
#include "jobs/qt/ProgressDlgBase.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    int status = 1;
    {
        pelmatic::app::CPelmaticApp app(argc, argv);
        if (app.InitInstance())
            status = app.exec();
    }
    // A job abandoned at the end of its wait ends at its next cancel check; give it that time. One
    // that still runs must not see the process torn down under it: leave without destructors.
    if (!pelmatic::jobs::WaitForWorkers(10000))
        std::_Exit(status);
    return status;
}
