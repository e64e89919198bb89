// What a camera says about itself, as every path reads it: hidden characters
// leave its texts, an identity without a valid MAC address or protocol
// identifies nothing, versions must be version texts, and image settings are
// brought into their ranges.
#include "platform/image_server/camera_replies.h"
#include "platform/image_server/image_server.h"
#include "platform/image_server/records.h"
#include "support/hostile_names.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Feeds CameraFromRecord and ImageConfigFromRecord records built from one valid identity reply,
// changing one field at a time, so any refusal or altered result can be traced to that field.
// IdentityWith parses the base reply and sets one key to a percent-decoded value, so cases can
// carry CR, NUL or UTF-8 bidirectional controls as raw bytes from the wire would. The
// hidden-character checks also call IsHiddenTextChar, IsHiddenCodePoint and CleanCameraReplyText
// directly. The image-setting test starts each read from a filled config, so a refused reply can
// be seen to leave it untouched.
const QByteArray kIdentity = "name=Porch\r\nmodel=PT-100\r\nmac=0.30.140.1.2.3\r\n"
                             "fw_version=1.20\r\nhw_version=1.00\r\nrom_version=1.05\r\n"
                             "location=Hall\r\nprotocol=0\r\nport=8481\r\nip=127.0.0.2\r\n";

// The value is percent-decoded and then read as UTF-8, so "%E2%80%AE" arrives as the single
// character U+202E rather than three bytes, and an empty value stays empty.
Record IdentityWith(const QByteArray& key, const QByteArray& value)
{
    Record r = ParseRecord(kIdentity);
    r.insert(QString::fromLatin1(key), QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    return r;
}

TEST(CameraReplies, HiddenCharactersNeverReachATextAndBidirectionalControlsGoToo)
{
    struct Case {
        const char* name;
        QByteArray sent;  // percent-encoded, as on the wire
        QString want;
    };
    // Each wanted text is the sent text with hidden characters removed and end blanks trimmed. In
    // the clear-screen case NUL and ESC go but the printable "[2J1" stays, giving "Cam[2J1".
    const Case cases[] = {
        {"line breaks that would forge log entries",
         "Hall%0D%0A2026-01-01%2000:00:00%20%20%2010.9.9.9%20%20%20Forged%0D%0A%20%20%20%"
         "20Recording",
         QStringLiteral("Hall2026-01-01 00:00:00   10.9.9.9   Forged    Recording")},
        {"NUL and a clear-screen sequence", "Cam%00%1B%5B2J1", QStringLiteral("Cam[2J1")},
        {"a right-to-left override that shows a name reversed", "%E2%80%AEgpj.exe",
         QStringLiteral("gpj.exe")},
        {"every embedding, override and isolate",
         "a%E2%80%AAb%E2%80%ABc%E2%80%ACd%E2%80%ADe%E2%81%A6f%E2%81%A7g%E2%81%A8h%E2%81%A9i",
         QStringLiteral("abcdefghi")},
        {"the bidirectional marks go too, letters stay",
         "Caf%C3%A9%20%E2%80%8F%E2%80%8E%20%E5%8D%97",
         QString::fromUtf8("Caf\xC3\xA9  \xE5\x8D\x97")},
        {"blanks at the end go, blanks inside stay", "%20Front%20%20door%20%E2%80%8B%20",
         QStringLiteral(" Front  door")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three text fields get the same value, so the cleaning is checked for name, model and
        // location alike.
        for (const char* key : {"name", "model", "location"}) {
            const auto cam = CameraFromRecord(IdentityWith(key, c.sent), QString());
            ASSERT_TRUE(cam.has_value());
            const QString got = QString::fromLatin1(key) == QLatin1String("name") ? cam->name
                                : QString::fromLatin1(key) == QLatin1String("model")
                                    ? cam->model
                                    : cam->location;
            EXPECT_EQ(got, c.want) << key;
        }
    }
    // The shared predicate is what the file names and shown names use too.
    for (const char16_t u : {u'\0', u'\r', u'\x1b', u'\x85', u'\u2028', u'\u202a', u'\u202e',
                             u'\u2066', u'\u2069', u'\u200e', u'\u200f', u'\u206a'})
        EXPECT_TRUE(IsHiddenTextChar(u)) << int(u);
    // These are kept although they sit near hidden ranges: a no-break space, a combining accent,
    // an Arabic letter, U+2065 just below the U+2066 to U+2069 isolates tested above, and U+2030.
    for (const char16_t u : {u' ', u'a', u'\u00a0', u'\u0301', u'\u0627', u'\u2065', u'\u2030'})
        EXPECT_FALSE(IsHiddenTextChar(u)) << int(u);
}

TEST(CameraReplies, EveryInvisibleFormatMarkLeavesEveryTextOfAReply)
{
    // Every mark must count as hidden, and when placed in HostileName it must clean away to leave
    // "Shed" in all three fields.
    for (const HostileMark& m : HostileMarks()) {
        SCOPED_TRACE(m.name);
        EXPECT_TRUE(IsHiddenCodePoint(m.mark));
        // The name goes through IdentityWith, so it is percent-encoded here and decoded there.
        // Location and model are inserted directly as QString, so both routes must clean to the
        // same result.
        const QByteArray sent = HostileName(m.mark).toUtf8().toPercentEncoding();
        const auto cam = CameraFromRecord(
            [&] {
                Record r = IdentityWith("name", sent);
                // The trailing blank also checks that end trimming still happens on a field that
                // held a mark.
                r.insert(QStringLiteral("location"), HostileName(m.mark) + QStringLiteral(" "));
                r.insert(QStringLiteral("model"), HostileName(m.mark));
                return r;
            }(),
            QString());
        ASSERT_TRUE(cam.has_value());
        EXPECT_EQ(cam->name, QStringLiteral("Shed"));
        EXPECT_EQ(cam->location, QStringLiteral("Shed"));
        EXPECT_EQ(cam->model, QStringLiteral("Shed"));
    }
    // Letters, marks that show and characters beyond the first plane stay.
    for (const char32_t kept : {char32_t{0x00E9}, char32_t{0x0301}, char32_t{0x0627},
                                char32_t{0x4E2D}, char32_t{0x1F600}, char32_t{0x20000}})
        EXPECT_FALSE(IsHiddenCodePoint(kept)) << int(kept);
    // A character beyond the first plane is a surrogate pair in a QString, and cleaning must keep
    // both halves together.
    EXPECT_EQ(CleanCameraReplyText(QStringLiteral("a") + HostileChar(0x1F600)),
              QStringLiteral("a") + HostileChar(0x1F600));
    // A surrogate half without its partner is no character.
    EXPECT_EQ(CleanCameraReplyText(QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00)),
              QStringLiteral("x"));
}

TEST(CameraReplies, AnIdentityWithoutAValidMacOrProtocolIdentifiesNothing)
{
    // The refused forms are an octet above 255, five octets, a 256 octet, colon-separated hex, an
    // encoded line break followed by extra text, and an empty value. The accepted
    // "0.30.140.255.0.9" below shows that six dotted decimal octets up to 255 pass.
    for (const QByteArray& mac : {QByteArray("999.999.1.2.3.4.5"), QByteArray("0.30.140.1.2"),
                                  QByteArray("0.30.140.1.2.256"), QByteArray("00:1E:8C:01:02:03"),
                                  QByteArray("0.30.140.1.2.3%0Ax=1"), QByteArray()}) {
        SCOPED_TRACE(mac.toStdString());
        // The refusal starts at None, so the check below proves that CameraFromRecord set it.
        ReplyRefusal why = ReplyRefusal::None;
        EXPECT_FALSE(CameraFromRecord(IdentityWith("mac", mac), QString(), &why).has_value());
        EXPECT_EQ(why, ReplyRefusal::MacAddress);
    }
    // The base reply's protocol is 0, and replacing it with 5, -1 or a non-number is refused.
    for (const QByteArray& protocol : {QByteArray("5"), QByteArray("-1"), QByteArray("x")}) {
        ReplyRefusal why = ReplyRefusal::None;
        EXPECT_FALSE(
            CameraFromRecord(IdentityWith("protocol", protocol), QString(), &why).has_value());
        EXPECT_EQ(why, ReplyRefusal::Protocol);
    }
    // Starting at Protocol shows that a successful read resets the refusal to None instead of
    // leaving it as it was.
    ReplyRefusal why = ReplyRefusal::Protocol;
    EXPECT_TRUE(
        CameraFromRecord(IdentityWith("mac", "0.30.140.255.0.9"), QString(), &why).has_value());
    EXPECT_EQ(why, ReplyRefusal::None);
}

TEST(CameraReplies, VersionsAddressesAndPortsThatAreNotWhatTheySayAreUnknown)
{
    struct Case {
        QByteArray version;
        QString want;
    };
    // A bad version does not refuse the camera but reads as "0.00". That covers a text with a line
    // break, letters, a blank, a bidirectional control or an empty value, and also an overlong
    // digit run of thirty-one characters.
    const Case versions[] = {
        {"1.20", QStringLiteral("1.20")},
        {"2.10.3-b_7", QStringLiteral("2.10.3-b_7")},
        {"1.0%0AInjected%3D1", QStringLiteral("0.00")},
        {"1.0Injected=1", QStringLiteral("0.00")},
        {"v1.2", QStringLiteral("0.00")},
        {"1.2%20beta", QStringLiteral("0.00")},
        {"1%E2%80%AE2", QStringLiteral("0.00")},
        {"1" + QByteArray(30, '0'), QStringLiteral("0.00")},
        {"", QStringLiteral("0.00")},
    };
    for (const Case& c : versions) {
        SCOPED_TRACE(c.version.toStdString());
        for (const char* key : {"fw_version", "hw_version", "rom_version"}) {
            const auto cam = CameraFromRecord(IdentityWith(key, c.version), QString());
            ASSERT_TRUE(cam.has_value());
            const QString got = QString::fromLatin1(key).startsWith(QLatin1Char('f'))   ? cam->fw
                                : QString::fromLatin1(key).startsWith(QLatin1Char('h')) ? cam->hw
                                                                                        : cam->rom;
            EXPECT_EQ(got, c.want) << key;
        }
    }
    // Each network field is spoiled in its own way: ip gets an encoded line break, mask an
    // embedded newline, and port 99999 is above the largest TCP port.
    Record r = IdentityWith("ip", "10.9.9.9%0Ax");
    r.insert(QStringLiteral("mask"), QStringLiteral("255.255.255.0\nGateway=1"));
    r.insert(QStringLiteral("gateway"), QStringLiteral("127.0.0.1"));
    r.insert(QStringLiteral("port"), QStringLiteral("99999"));
    r.insert(QStringLiteral("web_port"), QStringLiteral("80"));
    // The second argument is the address that was queried. A malformed mask comes back empty and
    // the out-of-range port comes back 0, while the valid gateway and web_port pass through
    // unchanged.
    const auto cam = CameraFromRecord(r, QStringLiteral("127.0.0.44"));
    ASSERT_TRUE(cam.has_value());
    EXPECT_EQ(cam->ip, QStringLiteral("127.0.0.44")) << "a malformed address is the one asked";
    EXPECT_EQ(cam->mask, QString());
    EXPECT_EQ(cam->gateway, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(cam->port, 0);
    EXPECT_EQ(cam->webPort, 80);
}

TEST(CameraReplies, ImageSettingsAreBroughtIntoTheirRanges)
{
    const auto read = [](const QByteArray& text) {
        // Seeded with 9s so a refused read, which leaves them, can be told apart from one that
        // wrote the fields.
        ImageConfig c{9, 9, 9, 9, 9, 9, 9};
        const bool ok = ImageConfigFromRecord(ParseRecord(text), c);
        return std::pair{ok, c};
    };
    const auto [ok, c] = read("resolution=2\r\ncompression=3\r\nframerate=25\r\nbrightness=64\r\n"
                              "contrast=70\r\nhue=60\r\nlightfreq=1\r\n");
    EXPECT_TRUE(ok);
    EXPECT_EQ(c, (ImageConfig{2, 3, 25, 64, 70, 60, 1}));
    // Every value out of range lands on a bound: resolution 9 becomes 3, compression -4 becomes 0,
    // framerate 0 becomes 1, brightness and hue become 128 and contrast becomes 0. lightfreq
    // 99999999999 is too big for a 32-bit int and still yields 1.
    const auto [ok2, hostile] =
        read("resolution=9\r\ncompression=-4\r\nframerate=0\r\nbrightness=32767\r\n"
             "contrast=-32768\r\nhue=200\r\nlightfreq=99999999999\r\n");
    EXPECT_TRUE(ok2);
    EXPECT_EQ(hostile, (ImageConfig{3, 0, 1, 128, 0, 128, 1}));
    // A missing or non-numeric setting refuses the answer and leaves the settings.
    for (const QByteArray& bad :
         {QByteArray("resolution=2\r\ncompression=3\r\nframerate=25\r\nbrightness=64\r\n"
                     "contrast=70\r\nhue=60\r\n"),
          QByteArray("resolution=2\r\ncompression=3\r\nframerate=25\r\nbrightness=6x\r\n"
                     "contrast=70\r\nhue=60\r\nlightfreq=1\r\n")}) {
        // The first bad text has no lightfreq line, and the second has brightness "6x".
        const auto [refused, kept] = read(bad);
        EXPECT_FALSE(refused);
        EXPECT_EQ(kept, (ImageConfig{9, 9, 9, 9, 9, 9, 9}));
    }
}

}  // namespace
