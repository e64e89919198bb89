// Reading the camera's settings from what its web pages post.
#include "discovery/web_post.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

const QString kSettings = QStringLiteral("http://127.0.0.2:8481/Config1.htm");
const QString kOther = QStringLiteral("http://127.0.0.2:8481/Users.htm");

TEST(WebPost, TheSettingsArePostedFieldByField)
{
    // The form the settings page posts; a plus encodes a space, so SRV_Name reads as "Front door".
    // The expected result sets nothing for Verify_Password, Subnet_Mask, Gateway or Config1.
    const QByteArray form =
        "SRV_Name=Front+door&SRV_Location=Hall&Sys_ID=ann&Sys_Password=pw&Verify_Password=pw"
        "&IP_ASSIGN=1&IP_Address=127.0.0.9&Subnet_Mask=255.0.0.0&Gateway=127.0.0.1"
        "&Second_Port=1&Web_Second=8080&Image_Second=8090&Config1=Apply";
    // What the plain post must yield; every later settings-page case copies this and changes only
    // the fields its input alters.
    WebPost plain;
    plain.settingsPage = true;
    plain.serverName = QStringLiteral("Front door");
    plain.serverLocation = QStringLiteral("Hall");
    plain.ipAddress = QStringLiteral("127.0.0.9");
    plain.userName = QStringLiteral("ann");
    plain.password = QStringLiteral("pw");
    plain.secondPort = 1;
    plain.webSecond = 8080;
    plain.imageSecond = 8090;
    plain.ipAssign = 1;

    struct Case {
        const char* name;
        QString url;
        QByteArray body;
        // std::nullopt means ParseWebPost returns no result at all for that post.
        std::optional<WebPost> want;
    };
    std::vector<Case> cases;
    cases.push_back({"a plain post of the settings page", kSettings, form, plain});
    {
        WebPost w = plain;
        w.serverName = QStringLiteral("A&B=C");
        w.password = QStringLiteral("p&w=1%");
        // Each value is decoded only after the body is split on & and =, so %26 and %3D come back
        // as & and = inside the value instead of cutting it short.
        cases.push_back({"values holding & and = survive", kSettings,
                         QByteArray(form)
                             .replace("SRV_Name=Front+door", "SRV_Name=A%26B%3DC")
                             .replace("Sys_Password=pw", "Sys_Password=p%26w%3D1%25"),
                         w});
    }
    {
        WebPost w = plain;
        w.ipAssign = 0;
        // IP_ASSIGN is moved to the end with value 0, and no & follows it, so the parser must take
        // the value up to the end of the body.
        cases.push_back({"IP_ASSIGN as the last field is read to the end", kSettings,
                         QByteArray(form).replace("&IP_ASSIGN=1", "") + "&IP_ASSIGN=0", w});
    }
    {
        // With SRV_Name and IP_ASSIGN both gone, serverName is unset and ipAssign still reads as 1
        // on the settings page.
        WebPost w = plain;
        w.ipAssign = 1;
        w.serverName.reset();
        cases.push_back(
            {"absent fields keep their defaults (no name: the slot keeps its own)", kSettings,
             QByteArray(form).replace("&IP_ASSIGN=1", "").replace("SRV_Name=Front+door&", ""), w});
    }
    {
        WebPost w = plain;
        // Decoding runs once. %26%2320013%3B gives "&#20013;", which becomes the first character.
        // %C3%A9 gives the second. "%26%230038%3B" gives "&#0038;", which becomes "&" and joins
        // the rest into a literal "&#20013;" that is not decoded again.
        w.serverName = QStringLiteral("\u4E2D\u00e9 &#20013;");
        cases.push_back(
            {"UTF-8 escapes and character references are decoded once", kSettings,
             QByteArray(form).replace("SRV_Name=Front+door",
                                      "SRV_Name=%26%2320013%3B%C3%A9+%26%230038%3B%2320013%3B"),
             w});
    }
    {
        WebPost w = plain;
        w.serverName = QStringLiteral("Shed");
        w.serverLocation = QStringLiteral("Loft");
        // Marks are dropped from both fields whether they come as raw UTF-8 bytes or as a decoded
        // character reference, and trailing blanks are trimmed after that.
        cases.push_back(
            {"invisible marks and trailing blanks leave the name and location, also decoded ones",
             kSettings,
             QByteArray(form)
                 .replace("SRV_Name=Front+door", "SRV_Name=Sh%E2%80%8Eed%EF%BB%BF+%26%2308203%3B+")
                 .replace("SRV_Location=Hall", "SRV_Location=Lo%C2%ADft%F3%A0%81%81+"),
             w});
    }
    // Even on the settings page, an empty body yields nothing.
    cases.push_back({"an empty body (a plain navigation)", kSettings, {}, std::nullopt});
    cases.push_back({"another page without Sys_ID", kOther, "Name=x&Value=y", std::nullopt});
    {
        WebPost w;
        w.userName = QStringLiteral("bob");
        w.password = QStringLiteral("s");
        w.webSecond = 81;
        // On a page other than the settings page, only Sys_ID, Sys_Password and the port fields
        // are read. SRV_Name and IP_Address are ignored, and settingsPage stays false.
        cases.push_back(
            {"another page with Sys_ID gives the log-in and ports only", kOther,
             "SRV_Name=ignored&IP_Address=1.2.3.4&Sys_ID=bob&Sys_Password=s&Web_Second=81", w});
    }
    {
        WebPost w = plain;
        w.userName = QStringLiteral("first");
        // DNS_Sys_ID does not match Sys_ID, because keys must equal the whole name. The trailing
        // second Sys_ID loses to the first one.
        cases.push_back({"the first of repeated fields counts; keys are whole names", kSettings,
                         "DNS_Sys_ID=no&" + QByteArray(form).replace("Sys_ID=ann", "Sys_ID=first")
                             + "&Sys_ID=second",
                         w});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseWebPost(c.url, c.body), c.want);
    }
}

TEST(WebPost, NumbersAreReadAsTheirLeadingNumber)
{
    // Only the leading number counts. 2.5 rounds to 2 and 3.5 to 4, which is halves to even. &H1F
    // is read as hex, giving 31. Values out of range clamp to INT_MAX or INT_MIN, text with no
    // number gives 0, and a bare "1e" keeps the 1.
    const std::pair<const char*, int> cases[] = {
        {"8080", 8080},
        {"  42abc", 42},
        {"-7", -7},
        {"2.5", 2},
        {"3.5", 4},
        {"1e3", 1000},
        {"&H1F", 31},
        {"abc", 0},
        {"", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"1e", 1},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(LeadingNumber(QString::fromLatin1(text)), want) << text;
}

}  // namespace
