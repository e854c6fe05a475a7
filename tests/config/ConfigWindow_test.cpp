#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <cerrno>

#include <optional>

#include "ConfigWindow.h"
#include "FaultSeam.h"
#include "FolderFixture.h"
#include "FormText.h"
#include "LienSchedule.h"
#include "PricingPage.h"
#include "RecordStore.h"
#include "TestFiles.h"

using namespace tarnvale;

namespace {

const QByteArray kStored =
    "[Company]\nName=Lakeside Recovery\nAddress=9 Dock St\nCity=Fairhaven\n"
    "State=MA\nZip=02719\n[Fee]\nStorage Fee=40\n[Tow Fee]\nLight=85\n"
    "Medium=140\nHeavy=300\nTaxrate=.0625\nTax=Yes\n[Program]\nExpanded=yes\n"
    "[Database]\nPath=/data/tow.dll\n";

} // namespace

class ConfigWindowTest : public QObject
{
    Q_OBJECT

  private:
    std::optional<test::FolderFixture> m_fx;

    static QAction *button(QWidget &w, const QString &text)
    {
        for (QAction *action : w.findChild<QToolBar *>(QStringLiteral("Toolbar1"))->actions())
            if (action->text() == text)
                return action;
        qFatal("no toolbar button %s", qPrintable(text));
    }

  private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        m_fx.emplace();
        test::writeFile(m_fx->settings.path(), kStored);
    }
    void cleanup() { m_fx.reset(); }

    // Add Step puts the cursor in the new row's name; typed steps are stored by Apply.
    void lienStepsTypedByKeyboard()
    {
        ConfigWindow w(m_fx->settings, m_fx->dialogs);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        for (const char *step : {"First notice\t10", "Sale\t45"}) {
            w.findChild<QPushButton *>("cmdAddStep")->click();
            for (const char c : QByteArray(step))
                c == '\t' ? QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab)
                          : QTest::keyClick(QApplication::focusWidget(), c);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCoreApplication::processEvents(); // the row is written when Enter's event is done
        }
        QVERIFY(w.apply());
        QCOMPARE(LienSchedule::read(m_fx->settings),
                 (QList<LienStep>{{"First notice", 10}, {"Sale", 45}}));
    }

    void applyStoresHidesAndRenames()
    {
        ConfigWindow w(m_fx->settings, m_fx->dialogs);
        QSignalSpy names(&w, &ConfigWindow::companyNameChanged);
        QSignalSpy main(&w, &ConfigWindow::mainWindowRequested);
        w.show();
        test::edit(&w, "Text1")->setText(QStringLiteral("Lakeside Recovery & Storage"));
        test::edit(&w, "Text8")->setText(QStringLiteral("90"));
        w.findChild<QCheckBox *>("Check1")->setChecked(false);
        w.findChild<QCheckBox *>("Check2")->setChecked(true);
        // The file chooser: cancelled it keeps the box, a file chosen goes in it.
        auto *browse = w.findChild<QPushButton *>(QStringLiteral("Command1"));
        m_fx->dialogs.queueFile(QString());
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(test::edit(&w, "Text3")->text(), QStringLiteral("/data/tow.dll"));
        // A path the program cannot open is asked about: No keeps the window open.
        for (const QString &path :
             {m_fx->dir.file("office/tow.dll"), m_fx->dir.path(), m_fx->dir.file("tow.dll")}) {
            test::edit(&w, "Text3")->setText(path);
            QVERIFY(!w.apply() && w.isVisible());
        }
        QCOMPARE(m_fx->dialogs.shown()[1].line(),
                 "Question Question YesNo|Lakeside Recovery|The folder of the database file " +
                     m_fx->dir.file("office/tow.dll") +
                     " does not exist (a share that is not mounted, or a typing error): the "
                     "program cannot open the database there.\r\n\r\nKeep this path?");
        QCOMPARE(m_fx->dialogs.shown()[2].line(), "Notice Exclamation Ok|Lakeside Recovery|" +
                                                      m_fx->dir.path() +
                                                      " is a folder, not a database file.");
        QCOMPARE(m_fx->dialogs.last().text,
                 "There is no database file " + m_fx->dir.file("tow.dll") +
                     ": the program opens it only once it is there (restoring a backup into it "
                     "makes it).\r\n\r\nKeep this path?");
        m_fx->dialogs.clear();
        m_fx->dialogs.queueFile(QStringLiteral("/mnt/office/tow.dll"));
        QTest::mouseClick(browse, Qt::LeftButton);
        m_fx->dialogs.queueAnswer(Answer::Yes);
        button(w, QStringLiteral("Apply"))->trigger();

        const auto read = [this](const char *s, const char *k) { return m_fx->settings.read(s, k); };
        QCOMPARE((QStringList{read("Company", "Name"), read("Tow Fee", "Light"), read("Tow Fee", "Tax"),
                              read("Program", "Expanded"), read("Database", "Path")}),
                 (QStringList{"Lakeside Recovery & Storage", "90", "No", "Yes", "/mnt/office/tow.dll"}));
        QCOMPARE(names, QList<QVariantList>{{QStringLiteral("Lakeside Recovery & Storage")}});
        QVERIFY(main.size() == 1 && !w.isVisible());
        QCOMPARE(m_fx->dialogs.count(), 2); // the chooser, the question about the folder
    }

    void applyFailureIsReported()
    {
        ConfigWindow w(m_fx->settings, m_fx->dialogs);
        QSignalSpy names(&w, &ConfigWindow::companyNameChanged);
        w.show();
        test::edit(&w, "Text1")->setText(QStringLiteral("Typed Name"));
        FaultSeam::failAt(2, EIO); // writing the new file
        button(w, QStringLiteral("Apply"))->trigger();
        FaultSeam::disarm();

        QVERIFY(m_fx->dialogs.count() == 1 && m_fx->dialogs.last().line().startsWith(
            "Notice Exclamation Ok|Lakeside Recovery|The settings could not be saved.\r\nCannot "
            "write "));
        // Nothing stored, nothing typed lost: the window stays open with the edit.
        QCOMPARE(test::readFile(m_fx->settings.path()), kStored);
        QVERIFY(w.isVisible() && names.isEmpty());
        QCOMPARE(test::edit(&w, "Text1")->text(), QStringLiteral("Typed Name"));
    }

    // A fee the check refuses is told and stores nothing; a rate it asks about is explained as
    // typed and stored only on Yes, as the percent meant.
    void applyChecksFeesAndTaxRate()
    {
        ConfigWindow w(m_fx->settings, m_fx->dialogs);
        w.show();
        test::edit(&w, "Text2")->setText(QStringLiteral("$10"));
        QVERIFY(!w.apply());
        QVERIFY(m_fx->dialogs.last().line().startsWith("Notice Exclamation Ok|Lakeside Recovery|"));
        test::edit(&w, "Text2")->setText(QStringLiteral("40"));
        test::edit(&w, "Text11")->setText(QStringLiteral("7.25"));
        QCOMPARE(w.findChild<QLabel *>("lblTaxMeaning")->text(), "= 725 % (or 7.25 %?)");
        m_fx->dialogs.queueAnswer(Answer::No);
        QVERIFY(!w.apply() && m_fx->dialogs.last().line().startsWith("Question ") && w.isVisible());
        QCOMPARE(test::readFile(m_fx->dir.settingsPath()), kStored);
        m_fx->dialogs.queueAnswer(Answer::Yes);
        QVERIFY(w.apply() && !w.isVisible());
        QCOMPARE(m_fx->settings.read("Tow Fee", "Taxrate"), "0.0725");
    }

    // Remove Step drops the selected step; Add Step opens the new step's name for typing.
    void lienStepsAreEdited()
    {
        QVERIFY(LienSchedule::write(m_fx->settings, {{"Notice", 10}, {"Sale", 30}}));
        ConfigWindow w(m_fx->settings, m_fx->dialogs);
        w.show();
        auto *table = w.findChild<QTableWidget *>("tblLienSteps");
        table->setCurrentCell(0, 1);
        QTest::mouseClick(w.findChild<QPushButton *>("cmdRemoveStep"), Qt::LeftButton);
        QTest::mouseClick(w.findChild<QPushButton *>("cmdAddStep"), Qt::LeftButton);
        QTest::keyClicks(table->findChild<QLineEdit *>(), "Title search");
        table->setItem(1, 1, new QTableWidgetItem("5"));
        QVERIFY(w.apply()); // with the name still being typed
        QCOMPARE(LienSchedule::read(m_fx->settings), (QList<LienStep>{{"Sale", 30}, {"Title search", 5}}));
    }

    // Opening shows what is stored; Cancel stores nothing and shows it again next time.
    void everyOpeningShowsTheStoredValues()
    {
        ConfigWindow w(m_fx->settings, m_fx->dialogs);
        QCOMPARE(test::texts(&w, {"Text1", "Text4", "Text5", "Text6", "Text7", "Text2", "Text8",
                                  "Text9", "Text10", "Text11", "Text3"}),
                 (QStringList{"Lakeside Recovery", "9 Dock St", "Fairhaven", "MA", "02719", "40",
                              "85", "140", "300", ".0625", "/data/tow.dll"}));
        QCOMPARE(w.findChild<QLabel *>("lblTaxMeaning")->text(), "= 6.25 %");
        // "yes" in small letters is not "Yes".
        QVERIFY(w.findChild<QCheckBox *>("Check1")->isChecked() &&
                !w.findChild<QCheckBox *>("Check2")->isChecked());
        QSignalSpy main(&w, &ConfigWindow::mainWindowRequested);
        w.show();
        test::edit(&w, "Text2")->setText(QStringLiteral("55"));
        button(w, QStringLiteral("Cancel"))->trigger();
        QCOMPARE(test::readFile(m_fx->dir.settingsPath()), kStored);
        QVERIFY(!w.isVisible() && main.size() == 1);

        QVERIFY(m_fx->settings.write("Company", "Zip", "02720")); // changed meanwhile
        w.show();
        QCOMPARE(test::texts(&w, {"Text2", "Text7"}), (QStringList{"40", "02720"}));
        // A server's password is never shown; left masked, Apply keeps it as stored.
        const QString uri = "postgresql://clerk:secret@yard:5432/tow?password=secret";
        QVERIFY(m_fx->settings.write("Database", "Path", uri));
        w.hide();
        w.show();
        QCOMPARE(test::edit(&w, "Text3")->text(), "postgresql://clerk:****@yard:5432/tow?password=****");
        QVERIFY(w.apply() && m_fx->settings.read("Database", "Path") == uri);
        // A page holding typing of its own asks before the window closes; No keeps it open.
        bool typed = true;
        w.addPage(new QWidget, "Plans", [&typed] { return typed; });
        m_fx->dialogs.queueAnswer(Answer::No);
        QVERIFY(!w.close() && m_fx->dialogs.last().text.startsWith("What you typed in this window"));
        typed = false;
        QVERIFY(w.close());
    }

    // The pricing page: Standard's worked example follows the storage fee of the settings; a
    // plan typed is refused naming the row at fault, then kept and shown again as typed.
    void pricingPlanTypedKeptAndShown()
    {
        test::writeFile(m_fx->settings.path(), "[Company]\nName=Lakeside\n[Fee]\nStorage Fee=.50\n");
        RecordStore store;
        QVERIFY(store.open(m_fx->dir.databasePath(), RecordStore::OpenMode::CreateIfMissing));
        PricingPage page(store, m_fx->settings, m_fx->dialogs);
        auto *rates = page.findChild<QTableWidget *>("tblRates");
        const auto shown = [&] {
            QStringList cells{page.findChild<QLabel *>("lblExample")->text()};
            for (int row = 0; row < 3; ++row)
                for (int c = 0; c < rates->columnCount(); ++c)
                    cells << (rates->item(row, c) ? rates->item(row, c)->text() : "-");
            return cells.join(u'|');
        };
        const QString stay = "towed Fri 23:10, released Mon 08:30: 3 days, ";
        QCOMPARE(shown(), stay + "$1.50 storage|1" + QString("|Storage Fee").repeated(4) + QString("|-").repeated(10));
        page.newPlan();
        test::edit(&page, "txtPlanName")->setText("Police");
        for (int c = 0; c < 10; ++c)
            rates->setItem(c / 5, c % 5, new QTableWidgetItem(QString("1 30 40 50 20 0 35 x 55 25").split(u' ')[c]));
        QVERIFY(!page.savePlan());
        QCOMPARE(m_fx->dialogs.last().line(), "Notice Exclamation Ok|Lakeside|Row 2 of the daily rates needs the day it starts from.");
        rates->item(1, 0)->setText("5");
        QVERIFY(!page.savePlan());
        QCOMPARE(m_fx->dialogs.last().text, "Row 2 of the daily rates holds a rate that is no amount.");
        rates->item(1, 2)->setText("45");
        test::edit(&page, "txtGraceHours")->setText("-2");
        QVERIFY(!page.savePlan());
        QCOMPARE(m_fx->dialogs.last().text, "The grace period is a whole number of hours.");
        test::edit(&page, "txtGraceHours")->clear();
        QVERIFY(page.savePlan());
        QCOMPARE(shown(), stay + "$90.00 storage|1|30.00|40.00|50.00|20.00|5|35.00|45.00|55.00|25.00" + QString("|-").repeated(5));
    }
};

QTEST_MAIN(ConfigWindowTest)
#include "ConfigWindow_test.moc"
