// Every dialog of the panel as its form lays it out, on the offscreen platform: what a screen reader
// meets in each of them.
#include "AccountOperations.h"
#include "PanelFixture.h"
#include "TConnBuilder.h"
#include "TDM.h"
#include "TFrmAbout.h"
#include "TFrmAccCharge.h"
#include "TFrmAccReg.h"
#include "TFrmChgPass.h"
#include "TFrmSendQuery.h"
#include "TFrmSetting.h"
#include "TFrmTest.h"
#include "TestSend.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <memory>

namespace {

using DialogFormsTest = PanelTest;

// A control a user works with: an edit, a button, a list, a grid.
bool isControl(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QAbstractItemView*>(w);
}

// Each control the forms name has a name a screen reader says, and each dialog a caption it says too;
// Qt's own inner parts (the edit field of a date editor, named "qt_...") speak through their owner.
TEST_F(DialogFormsTest, EveryNamedControlHasAnAccessibleName)
{
    TGlobal& settings = configure();
    createStore();
    TDM dataModule(settings);
    TAccountOperations operations(settings, dataModule, prompt);
    TTestSender sender(settings, dataModule, prompt);
    struct Case
    {
        const char* dialog;
        std::function<QDialog*()> open;
    };
    const Case cases[] = {
        {"settings", [&] { return new TFrmSetting(settings, nullptr, &prompt); }},
        {"connection builder",
         [&] { return new TConnBuilder(settings.AppPath, settings.ConnStr, nullptr, &prompt); }},
        {"registration", [&] { return new TFrmAccReg(operations); }},
        {"top-up", [&] { return new TFrmAccCharge(operations); }},
        {"password", [&] { return new TFrmChgPass(operations); }},
        {"SMS test", [&] { return new TFrmTest(sender); }},
        {"MMS test", [&] { return new TFrmTestMMS(sender, settings.AppPath, prompt); }},
        {"SMS records", [&] { return new TFrmSendQuery(settings, TMessageKind::Sms, &prompt); }},
        {"MMS records", [&] { return new TFrmSendQuery(settings, TMessageKind::Mms, &prompt); }},
        {"about", [&] { return new TFrmAbout(settings.AppPath); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        const std::unique_ptr<QDialog> dialog(c.open());
        EXPECT_FALSE(dialog->windowTitle().isEmpty());
        EXPECT_EQ(dialog->accessibleName(), dialog->windowTitle());
        int controls = 0;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
                !isControl(w))
                continue;
            ++controls;
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
        EXPECT_GT(controls, 0);
    }
    EXPECT_TRUE(prompt.infos.isEmpty()) << prompt.infos.join(QLatin1Char('|')).toStdString();
}

} // namespace
