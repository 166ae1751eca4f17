#include "AppFixture.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The GUI tests drive real windows on Qt's offscreen platform unless told otherwise, and keep their
// settings in a folder of their own.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir settings;
    pelmatic::testing::KeepSettingsIn(settings.path());
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
