// The COM tests' main: one single-threaded apartment for the whole run, and every application the
// recording server starts handed to the jobs through COM (ComDispatch over a served IDispatch).

#include "office/ComDispatch.h"
#include "support/ComServer.h"
#include "support/RecordingServer.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const pelmatic::office::ComApartment apartment;
    pelmatic::testsupport::RecordingServer::ServeApplicationsThrough(pelmatic::testsupport::ThroughCom);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
