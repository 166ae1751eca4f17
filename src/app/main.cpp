#include "app/DesktopOutput.h"
#include "app/PelmaticApp.h"
#include "app/ProgressDlgBase.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    int status = 1;
    {
        pelmatic::app::CPelmaticApp app(argc, argv);
        // Declining a second window beside a running copy is no failure.
        status = app.InitInstance() ? app.exec() : 0;
    }
    // A job abandoned at the end of its wait ends at its next cancel check; give it that time. One
    // that still runs must not see the process torn down under it: leave without destructors, but
    // not before the document it was writing is removed, half-written as it is.
    if (!pelmatic::app::WaitForWorkers(10000)) {
        pelmatic::app::RemoveUnfinishedDocuments();
        std::_Exit(status);
    }
    return status;
}
