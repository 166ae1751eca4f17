/*
 * Runs tables of cases through the functions that read and check the evaluation settings. The
 * first test hands one text to one parser and looks at two results: the returned SettingParse and
 * the value then in the field. The second changes default settings, passes them to CheckSettings
 * with the parts to be evaluated, and looks at which field is refused. The tests share no state,
 * so a row can be added to either table without touching the other.
 */
#include "protocol/EvaluationSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace pelmatic::protocol {
namespace {

using P = SettingParse;

// Each setting's parser over the texts that tell its syntax and its range apart. The setting holds the
// value read unless the text is not one of its kind.
TEST(SettingsParse, EachSettingTakesItsSyntaxAndRange)
{
    struct Case {
        const char* setting;
        const char* text;
        SettingParse parse;
        double held; // the setting afterwards (NaN: not declared)
    };
    // A row with NotReadable expects 7, the value set before parsing, because such a text must
    // leave the setting alone. An OutOfRange row expects the value just read: "26" for the
    // stationarity is refused, yet 26 stays in the field. No row has a text that reads as 7, so an
    // untouched field can be told from a written one.
    const Case cases[] = {
        {"stationarity", "10", P::Taken, 10},
        {"stationarity", " +25\t", P::Taken, 25},
        {"stationarity", "1", P::Taken, 1},
        {"stationarity", "0", P::OutOfRange, 0},
        {"stationarity", "26", P::OutOfRange, 26},
        {"stationarity", "1.5", P::NotReadable, 7},
        {"stationarity", "10x", P::NotReadable, 7},
        {"stationarity", "", P::NotReadable, 7},
        {"stationarity", "+-3", P::NotReadable, 7},
        {"stationarity", "99999999999", P::NotReadable, 7},
        {"power factor", "0.95", P::Taken, 0.95},
        {"power factor", "100", P::Taken, 100},
        {"power factor", "0", P::Taken, 0},
        {"power factor", "-3", P::OutOfRange, -3},
        {"power factor", "250", P::OutOfRange, 250},
        {"power factor", "100.5", P::OutOfRange, 100.5},
        // The decimal comma as well as the point; never both, nor two of either.
        {"power factor", "0,95", P::Taken, 0.95},
        {"power factor", " +0,5 ", P::Taken, 0.5},
        {"power factor", "100,5", P::OutOfRange, 100.5},
        {"power factor", "1,000.5", P::NotReadable, 7},
        {"power factor", "0,9,5", P::NotReadable, 7},
        {"stationarity", "1,0", P::NotReadable, 7},
        {"power factor", "nan", P::NotReadable, 7},
        {"power factor", "inf", P::NotReadable, 7},
        {"power factor", "1 000", P::NotReadable, 7},
        {"class", "c", P::Taken, DeviceClassC},
        {"class", " D ", P::Taken, DeviceClassD},
        {"class", "E", P::NotReadable, 7},
        {"class", "AB", P::NotReadable, 7},
        {"Un", "230", P::Taken, 230},
        {"Un", "99", P::OutOfRange, 99},
        {"Un", "400.5", P::OutOfRange, 400.5},
        {"tolerance", "0.05", P::Taken, 0.05},
        {"tolerance", "0.04", P::OutOfRange, 0.04},
        {"dmax", "6", P::Taken, 6},
        {"dmax", "5", P::OutOfRange, 5},
        {"dmax", "4.0", P::NotReadable, 7},
        {"power", "", P::Taken, NAN},
        {"power", "  ", P::Taken, NAN},
        {"power", "600", P::Taken, 600},
        {"power", "0", P::OutOfRange, 0},
        {"power", "W", P::NotReadable, 7},
    };
    // Calls the parser that belongs to the setting and passes out what the field holds afterwards.
    // A new EvaluationSettings for each call keeps one row from affecting the next.
    const auto parse = [](const std::string& setting, const char* text, double& held) {
        EvaluationSettings s;
        s.Stationarity = 7;
        s.PowerFactor = s.NominalVoltage = s.SteadyTolerance = 7;
        s.DeviceClass = s.DmaxLimit = 7;
        // The active power is optional. Starting from 7 makes the rows "" and "  " show that a
        // blank text is accepted and removes an earlier value; value_or(NAN) then turns the
        // missing power into the NaN that the table expects.
        s.ActivePower = 7;
        SettingParse result = P::NotReadable;
        // The comma operator matters in these branches: the parser finishes writing the field
        // before held copies it. The names must match the table exactly, since the last branch
        // takes every other name and a misspelt one would be tested as the active power.
        if (setting == "stationarity")
            result = ParseStationarity(text, s.Stationarity), held = s.Stationarity;
        else if (setting == "power factor")
            result = ParsePowerFactor(text, s.PowerFactor), held = s.PowerFactor;
        else if (setting == "class")
            result = ParseDeviceClass(text, s.DeviceClass), held = s.DeviceClass;
        else if (setting == "Un")
            result = ParseNominalVoltage(text, s.NominalVoltage), held = s.NominalVoltage;
        else if (setting == "tolerance")
            result = ParseSteadyTolerance(text, s.SteadyTolerance), held = s.SteadyTolerance;
        else if (setting == "dmax")
            result = ParseDmaxLimit(text, s.DmaxLimit), held = s.DmaxLimit;
        else
            result = ParseActivePower(text, s.ActivePower), held = s.ActivePower.value_or(NAN);
        return result;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " \"" + c.text + "\"");
        double held = 0.0;
        // This call also fills held, so it has to come before the comparisons below.
        EXPECT_EQ(parse(c.setting, c.text, held), c.parse);
        // NaN is unequal even to itself, so EXPECT_EQ could not confirm an undeclared power. The
        // other values are compared exactly: "0,95" must give the very double that the literal
        // 0.95 gives.
        if (std::isnan(c.held))
            EXPECT_TRUE(std::isnan(held)) << held;
        else
            EXPECT_EQ(held, c.held);
    }
}

// The whole check refuses the stationarity only for a voltage part and the power factor only for a
// harmonics part; the method's own settings in every run.
TEST(SettingsCheck, RefusesPerPartAndNamesTheField)
{
    struct Case {
        const char* name;
        std::function<void(EvaluationSettings&)> change;
        // The first flag asks for the voltage part, the second for the harmonics part, as the row
        // names show.
        SettingsUse use;
        SettingsField field;
    };
    // The rows come in pairs where the part decides: stationarity 0 is refused with {true, false}
    // and passes with {false, true}. Class C with the default power factor is refused for
    // harmonics and passes for voltage alone. The defaults pass with both parts.
    const Case cases[] = {
        {"defaults", [](EvaluationSettings&) {}, {true, true}, SettingsField::None},
        {"stationarity 0, voltage", [](EvaluationSettings& s) { s.Stationarity = 0; }, {true, false},
         SettingsField::Stationarity},
        {"stationarity 0, harmonics only", [](EvaluationSettings& s) { s.Stationarity = 0; }, {false, true},
         SettingsField::None},
        {"class C without λ, harmonics", [](EvaluationSettings& s) { s.DeviceClass = DeviceClassC; }, {false, true},
         SettingsField::PowerFactor},
        {"class C without λ, voltage only", [](EvaluationSettings& s) { s.DeviceClass = DeviceClassC; }, {true, false},
         SettingsField::None},
        {"class C, λ -3", [](EvaluationSettings& s) { s.DeviceClass = DeviceClassC, s.PowerFactor = -3; }, {true, true},
         SettingsField::PowerFactor},
        {"Un 99, voltage only", [](EvaluationSettings& s) { s.NominalVoltage = 99; }, {true, false},
         SettingsField::NominalVoltage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EvaluationSettings s;
        c.change(s);
        const SettingsRefusal refusal = CheckSettings(s, c.use);
        EXPECT_EQ(refusal.Field, c.field);
        // A message must be there exactly when a field is refused, so a refusal without words
        // fails here, and so do words without a refusal.
        EXPECT_EQ(refusal.Message.empty(), c.field == SettingsField::None);
    }
}

} // namespace
} // namespace pelmatic::protocol
