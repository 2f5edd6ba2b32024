// The settings editors off screen, each opened by its command of the main window on a temporary
// data root: what OK stores and the files read back, what Cancel leaves, and the refusals.

#include "ui/MainForm.h"

#include "probelink/QvlUtil.h"
#include "shell/Settings.h"
#include "support/AppEnv.h"
#include "support/Cruises.h"
#include "records/Config.h"
#include "ui/ConfigForm.h"
#include "ui/CruiseEditorDialog.h"
#include "ui/HeaderForm.h"
#include "ui/RosetteConfigFrame.h"
#include "ui/ParameterEditor.h"
#include "ui/RosetteConfigFrame.h"
#include "processing/ParamCollection.h"
#include "ui/EnvironmentDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace marevo {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

// Fixture: the main window started on the temporary environment and shown, with its background
// work finished before each test begins, so the file bytes read by the tests are not still
// changing.
struct TSettingsFormsTest : ::testing::Test {
    TSettingsFormsTest() {
        // The data dialog of start-up is answered with no choice, so StartUp runs without a modal
        // window.
        form.OpenDataDialog = [] { return std::nullopt; };
        EXPECT_TRUE(form.StartUp());
        form.FirstShow();
        // First show can start long work; waiting here keeps that work from writing files while a
        // test takes its snapshots.
        form.WaitLongWork();
    }
    // Opens the command's dialog, lets edit change its fields, then answers OK (true) or Cancel;
    // whether the dialog closed accepted.
    template <class TDialog>
    bool Edit(const char* action, const std::function<void(TDialog&)>& edit, bool ok) {
        // Stays false if the command never opens a dialog, so Edit then reports a refusal.
        bool accepted = false;
        // The form runs its dialogs through this seam; the lambda edits and answers the dialog in
        // place of the operator, before trigger returns.
        form.RunDialog = [&](QDialog& d) {
            // A reference dynamic_cast throws std::bad_cast when the command opened another kind
            // of dialog, so a wrong action name fails the test instead of editing the wrong
            // fields.
            auto& dialog = dynamic_cast<TDialog&>(d);
            edit(dialog);
            if (ok)
                dialog.accept();
            else
                dialog.reject();
            // Read after the answer: an accept the dialog refuses leaves its result not Accepted,
            // so Edit returns false for a refusal even when ok is true.
            accepted = dialog.result() == QDialog::Accepted;
            return accepted;
        };
        form.Action(action)->trigger();
        return accepted;
    }
    // QLineEdit::setText clears the modified flag, so it is set again as typing would leave it;
    // editors that look at isModified then take the field as edited.
    static void Type(QLineEdit* edit, const char* text) {
        edit->setText(QString::fromLatin1(text));
        edit->setModified(true);
    }
    fs::path EnvFile() const { return env.environ.EnvironFileName(); }

    // Declared before form: members are built in declaration order and form is built from env.
    test::TAppEnv env;
    TMainForm form{env};
};

TEST_F(TSettingsFormsTest, EnvironmentOkStoresTheFieldsAndThePortsMap) {
    ASSERT_TRUE(Edit<TEnvironmentDialog>(
        "Environment",
        [](TEnvironmentDialog& d) {
            d.Device(TInstrument::Probe)->setEditText(QStringLiteral("/dev/pts/7"));
            // Index 9 of the speed list is 115200, which the reread port string shows.
            d.LineSetting(TInstrument::Probe, 0)->setCurrentIndex(9); // 115200
            d.Device(TInstrument::Gps)->setEditText(QStringLiteral("/dev/ttyUSB1"));
            Type(d.Delay(3), "4.5");
            Type(d.Refresh(1), "0.25");
            d.RepeaterEnabled()->setChecked(false);
        },
        true));

    // Defaults first, then the file over them, so the checks see what the OK wrote.
    TEnviron reread(env.dir / "data");
    ASSERT_TRUE(reread.SetDefault());
    ASSERT_TRUE(reread.FileToEnv());
    // The port string keeps its COM1 name with the chosen speed; the device path is kept apart and
    // read back through PortDeviceName.
    EXPECT_EQ(reread.ProbeCommPort.CommCfgStr.Get(), "COM1:115200,n,8,1,n");
    EXPECT_EQ(reread.PortDeviceName(reread.ProbeCommPort), "/dev/pts/7");
    EXPECT_EQ(reread.PortDeviceName(reread.NMEACommPort), "/dev/ttyUSB1");
    EXPECT_TRUE(reread.GpsItemsOn()); // a GPS given a port is recorded
    EXPECT_EQ(reread.CommDelay[3], 4.5);
    EXPECT_EQ(reread.RefreshRate[1], 0.25);
    EXPECT_EQ(form.Shell().Qvl().Delays()[3], 4.5); // the protocol takes the new delays at once
}

TEST_F(TSettingsFormsTest, EnvironmentCancelAndRefusalsLeaveFileAndObjectAsTheyWere) {
    // Snapshots of the file bytes, the probe port and a delay; every later answer must leave all
    // three as they are.
    const std::string file = ReadFileBytes(EnvFile());
    const TCommPort probe = env.environ.ProbeCommPort;
    const double delay3 = env.environ.CommDelay[3];
    const auto unchanged = [&] {
        EXPECT_EQ(ReadFileBytes(EnvFile()) == file, true);
        EXPECT_EQ(std::memcmp(&probe, &env.environ.ProbeCommPort, sizeof probe), 0);
        EXPECT_EQ(env.environ.CommDelay[3], delay3);
        // Neither a Cancel nor a refused OK may create the ports map file.
        EXPECT_FALSE(fs::exists(PortsMapFileName(env.environ)));
    };
    const auto editAll = [](TEnvironmentDialog& d) {
        d.Device(TInstrument::Probe)->setEditText(QStringLiteral("/dev/ttyUSB0"));
        Type(d.Delay(3), "9");
    };
    EXPECT_FALSE(Edit<TEnvironmentDialog>("Environment", editAll, false));
    unchanged();

    struct Case {
        const char* delay;
        const char* gps;
        const char* refusal;
    };
    const Case cases[] = {
        {"0,5", "", "\"Command to answer\": \"0,5\" is not a number (use \".\" as the decimal "
                    "separator)."},
        {"abc", "", "\"Command to answer\": \"abc\" is not a number."},
        {"4", "/dev/ttyUSB0", "The GPS port /dev/ttyUSB0 is already used by the probe."},
    };
    for (const Case& c : cases) {
        std::string refusal;
        EXPECT_FALSE(Edit<TEnvironmentDialog>(
            "Environment",
            [&](TEnvironmentDialog& d) {
                // editAll sets the probe to /dev/ttyUSB0 first, which is why the third case's GPS
                // port collides with it.
                editAll(d);
                Type(d.Delay(3), c.delay);
                d.Device(TInstrument::Gps)->setEditText(QString::fromLatin1(c.gps));
                // Apply is called while the dialog is open to capture the reason; the accept that
                // follows is refused again, so Edit returns false.
                EXPECT_FALSE(d.Apply());
                refusal = d.LastRefusal();
            },
            true))
            << c.delay;
        EXPECT_EQ(refusal, c.refusal);
        unchanged();
    }
}

TEST_F(TSettingsFormsTest, ConfigurationOkStoresChangedFieldsInTheFile) {
    const fs::path file = env.environ.ConfigFileName();
    // Stands in for the column list dialog that the Columns button opens: it answers with two
    // columns, 101 and 401, read back from the bottle table settings below.
    form.ParaListDialog = [](const QString&, TParaList& list) {
        list.count = 2;
        list.List[0] = 101;
        list.List[1] = 401;
        return true;
    };
    ASSERT_TRUE(Edit<TSettingsForm>(
        "Configuration",
        [](TSettingsForm& f) {
            Type(static_cast<QLineEdit*>(f.Field("Vertical step")), "0.5");
            Type(static_cast<QLineEdit*>(f.Field("Down [dbar] limit")), "7.25");
            static_cast<QCheckBox*>(f.Field("Down [dbar] alarm"))->setChecked(true);
            static_cast<QComboBox*>(f.Field("Conductivity unit"))->setCurrentIndex(2);
            Type(static_cast<QLineEdit*>(f.Field("Export period [s]")), "30");
            // Set without the modified flag, yet the reread still expects the name stored.
            static_cast<QLineEdit*>(f.Field("Export file name"))->setText("live.txt");
            f.findChild<QPushButton*>("Bottle table Columns...")->click();
        },
        true));
    TConfig reread;
    ASSERT_TRUE(reread.ReadFromFile(file, env.Collections()));
    EXPECT_EQ(reread.AcquiCfg.VertStep.ToLongDouble(), TExtended::FromDouble(0.5).ToLongDouble());
    // The Down limit field lands at index 1 of the alarm arrays.
    EXPECT_EQ(reread.GenCfg.AlarmLimit[1].ToLongDouble(), TExtended::FromDouble(7.25).ToLongDouble());
    EXPECT_EQ(reread.GenCfg.AlarmChecked[1], 1);
    EXPECT_EQ(reread.GenCfg.CondUnit, 2);
    // The period is stored in days: 30 s is 30/86400, so times 86400 gives 30 back.
    EXPECT_DOUBLE_EQ(reread.ExtractionFoldersCfg.AutomaticTextDataExportTimeout * 86400, 30);
    EXPECT_EQ(reread.ExtractionFoldersCfg.AutomaticTextDataExportFileName.Get(), "live.txt");
    EXPECT_EQ(reread.BottleTextCfg.ParaList.count, 2);
    EXPECT_EQ(reread.BottleTextCfg.ParaList.List[1], 401);
    EXPECT_EQ(form.PanelText(11), QStringLiteral("Active")); // the status bar knows the alarm
}

TEST_F(TSettingsFormsTest, ConfigurationCancelAndRefusalsChangeNothingAndShortPeriodsBecomeTen) {
    const fs::path file = env.environ.ConfigFileName();
    const std::string bytes = ReadFileBytes(file);
    TConfig before;
    // A deep copy of the configuration taken before any edit, for the field-by-field comparisons.
    before.Assign(env.config);
    const auto unchanged = [&] {
        EXPECT_EQ(ReadFileBytes(file) == bytes, true);
        EXPECT_EQ(std::memcmp(&before.GenCfg, &env.config.GenCfg, sizeof before.GenCfg), 0);
        EXPECT_EQ(std::memcmp(&before.AcquiCfg, &env.config.AcquiCfg, sizeof before.AcquiCfg), 0);
        EXPECT_EQ(env.config.DataTextCfg.ParaList.count, before.DataTextCfg.ParaList.count);
        EXPECT_EQ(std::memcmp(&before.Rosette, &env.config.Rosette, sizeof before.Rosette), 0);
        EXPECT_EQ(std::memcmp(&before.DataValidation, &env.config.DataValidation,
                              sizeof before.DataValidation),
                  0);
    };
    // Shrinking the count to 1 makes the column edit visible in DataTextCfg, which unchanged
    // checks.
    form.ParaListDialog = [](const QString&, TParaList& list) {
        list.count = 1;
        return true;
    };
    const auto edit = [](TSettingsForm& f) {
        Type(static_cast<QLineEdit*>(f.Field("Vertical step")), "2");
        static_cast<QCheckBox*>(f.Field("Up [dbar] alarm"))->setChecked(true);
        f.findChild<QPushButton*>("Data text files Columns...")->click();
        // The other sampling type, as the operator clicks it on the rosette page.
        auto* rosette =
            dynamic_cast<TRosetteConfigFrame*>(f.findChild<QWidget*>("RosetteConfigFrame"));
        ASSERT_TRUE(rosette);
        // Clicks whichever sampling type is not checked, so the edit changes the rosette in every
        // start state.
        rosette->SamplingTypeRG[rosette->SamplingTypeRG[0]->isChecked() ? 1 : 0]->click();
    };
    EXPECT_FALSE(Edit<TSettingsForm>("Configuration", edit, false));
    unchanged();

    struct Case {
        const char* field;
        const char* text;
        const char* refusal;
    };
    const Case cases[] = {
        {"Vertical step", "0,5", "\"Vertical step\": \"0,5\" is not a number (use \".\" as the "
                                 "decimal separator)."},
        {"Speed filter weight [%]", "150", "\"Speed filter weight [%]\" must be between 1 and 100."},
        {"First filter samples", "2.5", "\"First filter samples\": \"2.5\" is not a whole number."},
        // Sound alone, but no frame would pass with the stored maximum of 0.75 s.
        {"Minimum time interval", "1",
         "The minimum time between frames (1 s) must be below the maximum (0.75 s): no frame "
         "would pass the time check."},
        {"Maximum pressure interval", "0",
         "The maximum pressure step between frames must be greater than 0 dbar (it is 0 dbar): "
         "no frame would pass the pressure check."},
    };
    for (const Case& c : cases) {
        std::string refusal;
        EXPECT_FALSE(Edit<TSettingsForm>(
            "Configuration",
            [&](TSettingsForm& f) {
                // The pending edits come first, so each refusal also proves none of them leak into
                // the configuration.
                edit(f);
                Type(static_cast<QLineEdit*>(f.Field(c.field)), c.text);
                EXPECT_FALSE(f.Apply());
                refusal = f.LastRefusal();
            },
            true));
        EXPECT_EQ(refusal, c.refusal);
        unchanged();
    }

    // A period below 10 s is warned about and stored as 10 s.
    ASSERT_TRUE(Edit<TSettingsForm>(
        "Configuration",
        [](TSettingsForm& f) { Type(static_cast<QLineEdit*>(f.Field("Export period [s]")), "4"); },
        true));
    // 4 s is raised to the 10 s floor, stored as 10/86400 of a day.
    EXPECT_DOUBLE_EQ(env.config.ExtractionFoldersCfg.AutomaticTextDataExportTimeout * 86400, 10);
    EXPECT_EQ(env.op.Events().back(), "Message Warning [Warning]: " + ExportTimeoutWarning(4));
}

// A refusal of settings that depend on each other keeps the edits on the form: the one that
// mends it makes OK store them all.
TEST_F(TSettingsFormsTest, ConfigurationRefusedForSettingsTogetherStoresAllOnceMended) {
    EXPECT_TRUE(Edit<TSettingsForm>(
        "Configuration",
        [&](TSettingsForm& f) {
            Type(static_cast<QLineEdit*>(f.Field("Vertical step")), "2");
            Type(static_cast<QLineEdit*>(f.Field("Minimum time interval")), "1");
            // Refused: the minimum time of 1 s is not below the stored maximum of 0.75 s; the
            // vertical step stays 1 while the typed 2 remains on the form.
            EXPECT_FALSE(f.Apply());
            EXPECT_EQ(env.config.AcquiCfg.VertStep.ToDouble(), 1) << "put back";
            // Raising the maximum to 2 s mends the pair, so the accept then stores all three
            // edits.
            Type(static_cast<QLineEdit*>(f.Field("Maximum time interval")), "2");
        },
        true));
    EXPECT_EQ(env.config.AcquiCfg.VertStep.ToDouble(), 2);
    EXPECT_EQ(env.config.DataValidation.minTimeInterval, 1.0f);
    EXPECT_EQ(env.config.DataValidation.maxTimeInterval, 2.0f);
}

// A firing level that is no number refuses the OK with its field named: taken as 0 dbar, the
// ticked bottle would be fired at the surface.
TEST_F(TSettingsFormsTest, ConfigurationRefusesAFiringLevelThatIsNoNumber) {
    const fs::path file = env.environ.ConfigFileName();
    const std::string bytes = ReadFileBytes(file);
    const TRosetteInfo before = env.config.Rosette;
    std::string refusal;
    EXPECT_FALSE(Edit<TSettingsForm>(
        "Configuration",
        [&](TSettingsForm& f) {
            auto* page = dynamic_cast<TRosetteConfigFrame*>(
                f.findChild<QWidget*>(QStringLiteral("RosetteConfigFrame")));
            ASSERT_NE(page, nullptr);
            // Bottle index 2 is installed, ticked and given a non-number level; the refusal names
            // it bottle 03, one-based with two digits.
            page->InstalledLB->item(2)->setCheckState(Qt::Checked);
            page->bottleCB[2]->setChecked(true);
            Type(page->bottlePressEd[2], "x");
            EXPECT_FALSE(f.Apply());
            refusal = f.LastRefusal();
        },
        true));
    EXPECT_EQ(refusal, "\"Pressure [dbar]\" of bottle 03: \"x\" is not a number.");
    EXPECT_TRUE(ReadFileBytes(file) == bytes);
    EXPECT_EQ(env.config.Rosette.BottleCheckList[2], before.BottleCheckList[2]);
    EXPECT_EQ(env.config.Rosette.BottlePressList[2].ToLongDouble(),
              before.BottlePressList[2].ToLongDouble());
}

TEST_F(TSettingsFormsTest, CruiseEditorUncheckedCastIsStoredInvalidAndHeadersWrittenBack) {
    // A cruise of three casts with cast 3 loaded; the editor then lists four rows, the cruise
    // header first and casts 1 to 3.
    ASSERT_TRUE(test::MakeImportedCruise(form.Shell(), env, 3));
    ASSERT_EQ(form.Shell().LoadedCastNumber(), 3);

    std::string refusal;
    ASSERT_TRUE(Edit<TCruiseEditorDialog>(
        "CastEditor",
        [&](TCruiseEditorDialog& d) {
            QListWidget* casts = d.CastList();
            ASSERT_EQ(casts->count(), 4);
            casts->item(0)->setCheckState(Qt::Unchecked); // the cruise header stays checked
            EXPECT_EQ(casts->item(0)->checkState(), Qt::Checked);
            casts->item(2)->setCheckState(Qt::Unchecked);
            casts->setCurrentRow(1);
            Type(d.Header()->Edit("Name"), "Station 7");
            // 91 is outside -90..90, so leaving row 1 is refused with a warning, which is the last
            // operator event.
            Type(d.Header()->Edit("Start latitude"), "91");
            casts->setCurrentRow(3); // refused: the editor stays on cast 1
            EXPECT_EQ(casts->currentRow(), 1);
            refusal = env.op.Events().back();
            Type(d.Header()->Edit("Start latitude"), "43.25");
        },
        true));
    EXPECT_EQ(refusal, "Message Warning [Cruise Editor]: \"Start latitude\" must be between -90 and 90.");
    EXPECT_EQ(env.config.GenCfg.CruiseName.Get(), "CR");
    // The OK starts long work that reloads the cast in hand; it must finish before the loaded cast
    // is checked.
    form.WaitLongWork();
    EXPECT_EQ(form.Shell().LoadedCastNumber(), 3); // the cast in hand is shown again

    TCruisefile file;
    ASSERT_TRUE(file.OpenCruiseFile(env.dir / "data" / "CR" / "CR.cru"));
    // Row 1's edits land in cast 1, row 2's unticking marks cast 2 invalid, and entry 0 stays
    // valid.
    ASSERT_TRUE(file.ReadCastNb1(1));
    EXPECT_EQ(file.CastInfoc.Cast.InfoStr[1].Get(), "Station 7");
    EXPECT_EQ(file.CastInfoc.Cast.latitude[0].ToLongDouble(), TExtended::FromDouble(43.25).ToLongDouble());
    ASSERT_TRUE(file.ReadCastNb1(2));
    EXPECT_EQ(file.CastInfoc.Cast.InvalidCast, 1);
    ASSERT_TRUE(file.ReadCastNb1(0));
    EXPECT_EQ(file.CastInfoc.Cast.InvalidCast, 0);
}

TEST_F(TSettingsFormsTest, ParameterEditorKeepsEditsAcrossParametersSavesOnOkRestoresOnCancel) {
    const fs::path paramCol = env.environ.ParamColFileName();
    const std::string bytes = ReadFileBytes(paramCol);
    ASSERT_GE(env.probe.Count(), 3);
    // Serialises every probe parameter with WritePara so a whole collection can be compared as one
    // byte string.
    const auto definitions = [&] {
        TMemoryStream all;
        for (int i = 0; i < env.probe.Count(); ++i)
            env.probe.Items(i)->WritePara(all);
        return all.Bytes();
    };
    const auto before = definitions();
    const auto edit = [](TParameterEditor& d) {
        d.List()->setCurrentRow(1);
        Type(static_cast<QLineEdit*>(d.Panel()->Field("Screen name")), "Temp A");
        Type(static_cast<QLineEdit*>(d.Panel()->Field("Screen decimals")), "4");
        // Moving to row 2 keeps row 1's edits on the editor; they reach the collection only on OK.
        d.List()->setCurrentRow(2);
        Type(static_cast<QLineEdit*>(d.Panel()->Field("c1")), "1.5");
        // The decimal comma makes the later move to row 0 refused, keeping the editor on row 2
        // until 35 is typed.
        Type(static_cast<QLineEdit*>(d.Panel()->Field("Validation maximum")), "1,5");
        d.List()->setCurrentRow(0); // refused: stays on parameter 2
        EXPECT_EQ(d.List()->currentRow(), 2);
        Type(static_cast<QLineEdit*>(d.Panel()->Field("Validation maximum")), "35");
    };
    EXPECT_FALSE(Edit<TParameterEditor>("ParameterEditor", edit, false));
    // After Cancel the collection and its file match the snapshots byte for byte, though two
    // parameters were edited.
    EXPECT_EQ(definitions() == before, true);
    EXPECT_EQ(ReadFileBytes(paramCol) == bytes, true);

    ASSERT_TRUE(Edit<TParameterEditor>("ParameterEditor", edit, true));
    TParamCollection reread;
    ASSERT_TRUE(reread.ReadFromStreamName(paramCol));
    EXPECT_EQ(reread.Items(1)->ParaText.ParaStr[2].Get(), "Temp A");
    EXPECT_EQ(reread.Items(1)->ParaText.Decimal[2], 4);
    // The c1 field is held in calib[1].
    EXPECT_EQ(reread.Items(2)->ParaCalib.calib[1].ToLongDouble(), TExtended::FromDouble(1.5).ToLongDouble());
    EXPECT_EQ(reread.Items(2)->ParaSmooth.ValidMax, 35.0f);

    // An absolute minimum above the maximum is refused, both fields named; nothing is stored.
    const TParameter& first = *env.probe.Items(0);
    const long double absoMax = first.ParaGeneral.AbsoMax.ToLongDouble();
    const std::string kept = ReadFileBytes(paramCol);
    std::string refusal;
    EXPECT_FALSE(Edit<TParameterEditor>(
        "ParameterEditor",
        [&](TParameterEditor& d) {
            d.List()->setCurrentRow(0);
            Type(static_cast<QLineEdit*>(d.Panel()->Field("Absolute minimum")), "20000");
            Type(static_cast<QLineEdit*>(d.Panel()->Field("Absolute maximum")), "10000");
            // TakeShown is refused at once; the dialog is then cancelled, so the kept maximum and
            // file are compared.
            EXPECT_FALSE(d.TakeShown());
            refusal = d.LastRefusal();
        },
        false));
    EXPECT_EQ(refusal, "\"Absolute minimum\" (20000) must not be above \"Absolute maximum\" (10000).");
    EXPECT_EQ(first.ParaGeneral.AbsoMax.ToLongDouble(), absoMax);
    EXPECT_EQ(ReadFileBytes(paramCol) == kept, true);

    // View › Probe shows a collection's five pages without letting them change.
    TParameterEditor view(env.probe, false);
    EXPECT_EQ(view.Panel()->count(), 5);
    EXPECT_TRUE(static_cast<QLineEdit*>(view.Panel()->Field("Unit"))->isReadOnly());
}

} // namespace
} // namespace marevo
