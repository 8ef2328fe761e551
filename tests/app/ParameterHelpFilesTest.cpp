// The parameter help shipped with the sample drive types: for every
// parameter of every type, the topic that the parameter table asks for is in
// the help file that the type's data names, at a page and anchor the help
// window finds.

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "state/AppState.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "platform/ChmFile.h"
#include "platform/HelpWindow.h"
#include "platform/Paths.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// With a page per type, the page is the type name without its bracketed suffix and the title is
// the anchor, unchanged. Otherwise each title has its own page, in lower case and without an
// anchor.
TEST(ParameterHelpTopic, FollowsTheTypesHelpProperty)
{
    struct Case {
        const char *typeForm;
        const char *title;
        bool typePage;
        const char *page;
        const char *anchor;
    };
    // KX90(A) becomes html/KX90.html. In "V/f Control" the slash is kept, which gives html/v/f
    // control.htm.
    const Case cases[] = {
        {"ABC(1)", "Acceleration time 1", true, "html/ABC.html", "Acceleration time 1"},
        {"KX90(A)", "Max", true, "html/KX90.html", "Max"},
        {"KX120", "Panel \"RUN\" key enable", true, "html/KX120.html", "Panel \"RUN\" key enable"},
        {"ABC(1)", "Acceleration Time 1", false, "html/acceleration time 1.htm", ""},
        {"KX90(A)", "V/f Control", false, "html/v/f control.htm", ""},
    };
    for (const Case &c : cases) {
        const HelpTopic t = parameterHelpTopic(QString::fromUtf8(c.typeForm), QString::fromUtf8(c.title), c.typePage);
        EXPECT_EQ(t.page, QString::fromUtf8(c.page)) << c.title;
        EXPECT_EQ(t.anchor, QString::fromUtf8(c.anchor)) << c.title;
    }
}

// Collects the anchors as Qt's rich text parser sees them, not by searching the HTML text. The
// parser attaches anchor names to character formats, so each fragment of each block is visited; a
// block without fragments adds nothing.
QStringList anchorNames(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    QStringList names;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            names << it.fragment().charFormat().anchorNames();
    }
    return names;
}

TEST(ShippedParameterHelp, EveryParameterOfEverySampleTypeHasItsTopic)
{
    test::ProgramFolder folder;
    // The help files looked up below are the English ones, with (Eng) in their names.
    setLanguage(QStringLiteral("English"));
    struct Case {
        const char *typeForm;
        const char *cpuVer;
        const char *helpFile; // as the type's data names it, below the program folder
    };
    // KX120 V100 names the V101 folder as its help folder.
    const Case cases[] = {
        {"KX120", "V101", "dat/KX120_V101/KX120(Eng).chm"},
        {"KX120", "V100", "dat/KX120_V101/KX120(Eng).chm"},
        {"KX90(A)", "V200", "dat/KX90A_V200/KX90(A)(Eng).chm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cpuVer);
        const QString typeForm = QString::fromUtf8(c.typeForm);
        const QString cpuVer = QString::fromUtf8(c.cpuVer);
        // The folders, ini path and current type are set before the table is loaded, because
        // LoadInvTable takes no arguments and must find them in the globals.
        App.TypeFolder = joinPath(folder.path(), QStringLiteral("dat/") + GetTypeFolder(typeForm, cpuVer));
        App.CapFolder = App.TypeFolder;
        App.TypeInfoIniPath = App.TypeFolder + QStringLiteral("/Info.ini");
        Model.CurrentInverter.TypeForm = typeForm;
        Model.CurrentInverter.CpuVer = cpuVer;
        NewParameters()->FormCreate();
        LoadInvTable();
        ASSERT_FALSE(App.StartupAbort);
        // Guards against an almost empty table, with which the loop below would pass without
        // checking much.
        ASSERT_GT(Model.ParaLastIndex, 10);

        // A result of 1 means that the type's data names a help folder, which is then resolved
        // below the program folder. Without one the type's own folder is used. KX120 V100 takes
        // the first way and ends in dat/KX120_V101.
        QString helpFolder;
        const QString folderPath =
            GetXmlPara(QStringLiteral("ParameterHelp"), typeForm, cpuVer, nullptr, &helpFolder) == 1
            ? confinedPath(folder.path(), helpFolder)
            : App.TypeFolder;
        const QString helpPath = joinPath(folderPath, typeForm + QStringLiteral("(Eng).chm"));
        EXPECT_EQ(helpPath, folder.file(QString::fromUtf8(c.helpFile)));
        QString help;
        // Both a found entry and the value "1" are needed; anything else means one page per title.
        const bool typePage = GetXmlPara(QStringLiteral("Help"), typeForm, cpuVer, &help) == 1 && help == "1";

        ChmFile chm;
        QString error;
        ASSERT_TRUE(chm.open(helpPath, &error)) << qPrintable(error);
        // Parsed anchors by page: with a type page, all parameters share one page, which is then
        // parsed once instead of for each row.
        QHash<QString, QStringList> anchorsOfPage;
        // Row 0 holds the headings and ParaLastIndex counts from zero, so an index of 11 means
        // rows 1 to 12.
        for (int i = 1; i <= Model.ParaLastIndex + 1; ++i) {
            const QString title = Model.Parameters->ParaDat.Cells(PD::FTitle, i);
            const HelpTopic topic = parameterHelpTopic(typeForm, title, typePage);
            // Looked up rather than used directly, since the topic's spelling may differ from the
            // entry's; an empty result means no such page.
            const QString page = chm.findEntry(topic.page);
            ASSERT_FALSE(page.isEmpty()) << qPrintable(title) << " -> " << qPrintable(topic.page);
            if (topic.anchor.isEmpty()) {
                // Without an anchor the page itself must show the title. The text read is raw
                // HTML, so the title is escaped first: a quote is searched as &quot;.
                EXPECT_TRUE(chm.readText(page).contains(title.toHtmlEscaped())) << qPrintable(title);
                continue;
            }
            if (!anchorsOfPage.contains(page))
                anchorsOfPage.insert(page, anchorNames(chm.readText(page)));
            EXPECT_TRUE(anchorsOfPage[page].contains(topic.anchor)) << qPrintable(title);
        }
    }
}

} // namespace
