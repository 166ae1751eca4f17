/*
 * Answers the settings dialog with a preset result and preset settings, so a test can start a job
 * without anyone at the screen, and counts how often the dialog was asked for.
 */
#ifndef PELMATIC_TESTS_APP_FIXEDSETTINGS_H
#define PELMATIC_TESTS_APP_FIXEDSETTINGS_H

#include "app/JobSet.h"
#include "protocol/ProtocolSettings.h"

namespace pelmatic::testing {

/// Settings that answer the job start without a window.
class FixedSettings final : public app::SettingsDialog {
public:
    FixedSettings(int answer, protocol::ProtocolSettings settings, int* shown)
        : m_answer(answer), m_settings(std::move(settings)), m_shown(shown)
    {
    }
    int DoModal() override
    {
        if (m_shown)
            ++*m_shown;
        return m_answer;
    }
    const protocol::ProtocolSettings& Settings() const override { return m_settings; }

private:
    int m_answer;
    protocol::ProtocolSettings m_settings;
    // Not owned; null means no counting.
    int* m_shown;
};

} // namespace pelmatic::testing

#endif
