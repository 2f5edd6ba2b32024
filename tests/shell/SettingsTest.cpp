/*
 * Checks the shell's settings helpers. Number fields are read from text with range and
 * whole-number rules. Serial devices are found under a device folder. Port choices are written to
 * a ports map and read back through the environment. Duplicate or malformed devices are refused,
 * and a short export timeout is warned about. The tests compare exact message texts, so any change
 * of wording in the helpers must be made here too.
 */
#include "shell/Settings.h"

#include "support/AppEnv.h"

#include <gtest/gtest.h>

#include <fstream>

namespace marevo {
namespace {

namespace fs = std::filesystem;
using test::TAppEnv;

// Each case gives the text, the field it is read against, the value expected (empty when refused)
// and the exact message. A refused text gives no value, and an accepted one leaves the message
// empty. The cases cover surrounding spaces, a sign with an exponent, a comma decimal, trailing
// junk, nan, empty input, an out-of-range zero, and a fractional value for the field built with
// its fourth argument true.
TEST(Settings, NumberFieldsAcceptDotNumbersInRangeAndNameTheFieldOtherwise) {
    const TNumberField step{"Step", 0.001, 100};
    const TNumberField count{"Samples", 2, 100, true};
    struct Case {
        const char* text;
        const TNumberField* field;
        std::optional<double> value;
        const char* message;
    };
    const Case cases[] = {
        {" 2.5 ", &step, 2.5, ""},
        {"+1e1", &step, 10, ""},
        {"2,5", &step, {}, "\"Step\": \"2,5\" is not a number (use \".\" as the decimal separator)."},
        {"abc", &step, {}, "\"Step\": \"abc\" is not a number."},
        {"1.5x", &step, {}, "\"Step\": \"1.5x\" is not a number."},
        {"nan", &step, {}, "\"Step\": \"nan\" is not a number."},
        {"", &step, {}, "\"Step\": a number is needed."},
        {"0", &step, {}, "\"Step\" must be between 0.001 and 100."},
        {"100", &count, 100, ""},
        {"2.5", &count, {}, "\"Samples\": \"2.5\" is not a whole number."},
        {"1", &count, {}, "\"Samples\" must be between 2 and 100."},
    };
    for (const Case& c : cases) {
        std::string message;
        // The text is streamed after each check so that a failure names the case that broke.
        EXPECT_EQ(ReadNumberField(c.text, *c.field, message), c.value) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
    // A form keeps the first refusal and the fallback values.
    TFieldReader reader;
    // The reader returns the parsed value when the text is accepted and the fallback passed as
    // third argument when it is refused. Its message keeps only the first refusal, so the later
    // out-of-range Samples read, with fallback 7, does not replace the Step message.
    EXPECT_EQ(reader.Read("3", step, 1), 3);
    EXPECT_EQ(reader.Read("x", step, 1), 1);
    EXPECT_EQ(reader.Read("0", count, 7), 7);
    EXPECT_EQ(reader.Message(), "\"Step\": \"x\" is not a number.");
    // NumberFieldText prints the shortest form: 2.0 loses its decimals, and a value as small as
    // -1e-7 prints as 0 with no minus sign.
    EXPECT_EQ(NumberFieldText(0.1), "0.1");
    EXPECT_EQ(NumberFieldText(2.0), "2");
    EXPECT_EQ(NumberFieldText(-0.0000001), "0");
}

TEST(Settings, SerialDevicesStableNamesFirstThenEachFamilyInNumericOrder) {
    // Plain files stand for devices: valid family names out of numeric order, plus tty, ttyprintk,
    // the non-numeric ttySx and null, none of which appear in the expected list.
    test::TTestEnv t;
    const fs::path dev = t.dir / "dev";
    fs::create_directories(dev / "serial" / "by-id");
    for (const char* name : {"ttyS10", "ttyS2", "ttyUSB1", "ttyUSB0", "ttyACM0", "tty", "ttyprintk",
                             "ttySx", "null"})
        std::ofstream(dev / name).put('\0');
    // The stable name links to ttyUSB1, yet ttyUSB1 is still listed under its own name, and the
    // link's label carries the target's name in parentheses.
    fs::create_symlink(dev / "ttyUSB1", dev / "serial" / "by-id" / "usb-Probe_Adapter-if00");
    std::vector<std::string> paths, labels;
    for (const TSerialDevice& d : DetectSerialDevices(dev)) {
        paths.push_back(fs::path(d.path).lexically_relative(dev).string());
        labels.push_back(d.label);
    }
    // ttyS2 comes before ttyS10, so the order within a family is numeric, not by text.
    EXPECT_EQ(paths, (std::vector<std::string>{"serial/by-id/usb-Probe_Adapter-if00", "ttyUSB0",
                                               "ttyUSB1", "ttyACM0", "ttyS2", "ttyS10"}));
    EXPECT_EQ(labels[0], (dev / "serial/by-id/usb-Probe_Adapter-if00").string() + " (ttyUSB1)");
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(DetectSerialDevices(t.dir / "none").empty());
}

TEST(Settings, PortChoicesWritePortsMapThatThePortLookupReadsBack) {
    TAppEnv env;
    ASSERT_TRUE(env.environ.SetDefault());
    // A ports map that already has a comment and a COM1 line; the new entries must be appended
    // after it with those lines unchanged.
    const std::string before = "# ship's adapters\nCOM1=/dev/ttyS0\n";
    WritePortsMap(env.environ, before);

    // Slots 0, 1 and 3 are filled; slot 2 keeps its default choice, and its port is expected to
    // read NONE with port number 0.
    TPortChoices choices;
    choices[0] = {"/dev/serial/by-id/usb-Probe", 12, 4, 4, 1, 1}; // 921600,s,4,2,e
    choices[1] = {"/dev/ttyS0", 5, 0, 0, 0, 0};
    choices[3] = {"/dev/ttyUSB3", 7, 0, 2, 0, 2};
    ASSERT_EQ(PortChoicesProblem(choices), "");
    // The map is read, changed in memory and written in separate steps. /dev/ttyS0 reuses the
    // existing COM1 entry, while the two new devices get COM2 and COM3 in slot order.
    const std::string map = ApplyPortChoices(choices, env.environ, ReadPortsMap(env.environ));
    WritePortsMap(env.environ, map);

    EXPECT_EQ(ReadPortsMap(env.environ),
              before + "COM2=/dev/serial/by-id/usb-Probe\nCOM3=/dev/ttyUSB3\n");
    EXPECT_EQ(env.environ.ProbeCommPort.CommCfgStr.Get(), "COM2:921600,s,4,2,e");
    EXPECT_EQ(env.environ.NMEACommPort.CommCfgStr.Get(), "COM1:9600,n,8,1,n");
    EXPECT_EQ(env.environ.ExtCommPort.CommCfgStr.Get(), "NONE");
    EXPECT_EQ(env.environ.ExtCommPort.PortNumber, 0);
    EXPECT_EQ(env.environ.RDRCommPort.CommCfgStr.Get(), "COM3:38400,e,8,1,n");
    EXPECT_EQ(env.environ.PortDeviceName(env.environ.ProbeCommPort), "/dev/serial/by-id/usb-Probe");
    EXPECT_EQ(env.environ.PortDeviceName(env.environ.RDRCommPort), "/dev/ttyUSB3");
    EXPECT_TRUE(env.environ.IsNMEACommOk());

    // The ports read back as the same choices, and applying them again changes nothing.
    const std::string map2 = ReadPortsMap(env.environ);
    // Each instrument's port, read back through PortChoiceOf, must equal the choice made. Applying
    // the same choices to the map they produced must return that map unchanged.
    for (int i = 0; i < InstrumentCount; ++i)
        EXPECT_EQ(PortChoiceOf(InstrumentPort(env.environ, static_cast<TInstrument>(i)), map2),
                  choices[static_cast<std::size_t>(i)])
            << i;
    EXPECT_EQ(ApplyPortChoices(choices, env.environ, map2), map2);
}

TEST(Settings, ADeviceChosenForTwoInstrumentsOrABadIndexIsRefused) {
    TPortChoices choices;
    choices[0].device = "/dev/ttyUSB0";
    choices[2].device = "/dev/ttyUSB0";
    // Slots 0 and 2 name the same device; the message names slot 2 as the external sensor and slot
    // 0 as the probe.
    EXPECT_EQ(PortChoicesProblem(choices),
              "The external sensor port /dev/ttyUSB0 is already used by the probe.");
    choices[2].device = "/dev/ttyUSB1";
    // Once the devices differ, only the line settings are left to refuse: a baud index of 13 is
    // not accepted.
    choices[2].baudIndex = 13;
    EXPECT_EQ(PortChoicesProblem(choices),
              "The line settings of the external sensor port are not valid.");
}

TEST(Settings, OneDeviceUnderTwoNamesOrANameWithAControlCharacterIsRefused) {
    // Each case pairs the probe device with the external sensor device. Names that reach the same
    // device through dot segments, doubled slashes or a symbolic link are refused. A name holding
    // a newline is refused as a control character.
    const fs::path dir = fs::temp_directory_path() / "marevo-ports-test";
    // Removing the folder first keeps a link left by an earlier run from making create_symlink
    // fail.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_symlink("/dev/null", dir / "null-link");
    const struct {
        std::string first, second, problem;
    } cases[] = {
        {"/dev/null", "/dev/../dev/null",
         "The external sensor port /dev/../dev/null is already used by the probe."},
        {"/dev/ttyUSB0", "/dev//ttyUSB0",
         "The external sensor port /dev//ttyUSB0 is already used by the probe."},
        {"/dev/null", (dir / "null-link").string(),
         "The external sensor port " + (dir / "null-link").string() +
             " is already used by the probe."},
        {"/dev/ttyUSB0", "/dev/ttyUSB1\n3=/dev/ttyUSB0",
         "The device name of the external sensor port holds a control character."},
        {"/dev/ttyUSB0", "/dev/ttyUSB1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        TPortChoices choices;
        choices[0].device = c.first;
        choices[2].device = c.second;
        EXPECT_EQ(PortChoicesProblem(choices), c.problem);
    }
    fs::remove_all(dir);
}

TEST(Settings, ExportTimeoutBelowTenSecondsIsWarned) {
    // Exactly 10 seconds gives no warning and 9.99 does, so the boundary value itself is accepted.
    EXPECT_EQ(ExportTimeoutWarning(10), "");
    EXPECT_EQ(ExportTimeoutWarning(9.99),
              "Automatic data export timeout must be greater than 10 seconds. It will be set to "
              "default value!");
}

} // namespace
} // namespace marevo
