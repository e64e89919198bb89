/*
 * Turns a form post into a WebPost. Fields splits the body on "&" into decoded name/value pairs,
 * Find looks a name up in them, and ParseWebPost first decides whether the post counts at all: the
 * URL contains kSettingsPage, or a Sys_ID field is present. Only settings-page posts fill name,
 * location and address. Numeric fields go through LeadingNumber, and absent ones keep their
 * defaults.
 */
#include "discovery/web_post.h"

#include "foundation/helpers.h"
#include "platform/image_server/camera_replies.h"

#include <QList>
#include <QPair>
#include <climits>
#include <cmath>

namespace {

// Matched anywhere in the URL by contains, not as a whole path.
const QString kSettingsPage = QStringLiteral("onfig1.htm");
// No camera form has more fields; a larger body is read up to here.
constexpr qsizetype kMaxFields = 1000;

QList<QPair<QString, QString>> Fields(const QByteArray& body)
{
    QList<QPair<QString, QString>> out;
    for (const QByteArray& pair : body.split('&')) {
        // Checked before empty pairs are skipped, so empty pairs do not use up the limit:
        // "a=1&&b=2" gives two fields.
        if (out.size() >= kMaxFields)
            break;
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        // A pair without "=" is a name with an empty value. Splitting before decoding keeps an
        // escaped "&" or "=" inside its value.
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // URLDecode reads bytes as Latin-1 text; the escapes carry the rest.
        out.append({URLDecode(QString::fromLatin1(name)), URLDecode(QString::fromLatin1(value))});
    }
    return out;
}

std::optional<QString> Find(const QList<QPair<QString, QString>>& fields, const QString& name)
{
    // Linear scan where the first match wins: for "a=1&a=2", Find returns "1".
    for (const auto& f : fields)
        if (f.first == name)
            return f.second;
    return std::nullopt;
}

}  // namespace

int LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    double value = 0;
    // Hexadecimal path: at most 8 digits are read, so a ninth is ignored, and "&H" with no digits
    // gives 0.
    if (text.mid(i, 2).compare(QLatin1String("&H"), Qt::CaseInsensitive) == 0) {
        i += 2;
        qint64 v = 0;
        qsizetype digits = 0;
        while (i < text.size() && digits < 8) {
            const int d = QStringView(text).mid(i, 1).toInt(nullptr, 16);
            const bool hex =
                text[i].isDigit()
                || (text[i].toLower() >= QLatin1Char('a') && text[i].toLower() <= QLatin1Char('f'));
            if (!hex)
                break;
            v = v * 16 + d;
            ++i;
            ++digits;
        }
        // Wraps into signed 32 bits: "&HFFFFFFFF" gives 4294967295, which becomes -1.
        return static_cast<int>(static_cast<qint32>(static_cast<quint32>(v)));
    }
    // sign, digits, point, digits, exponent
    const qsizetype start = i;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    qsizetype mantissa = 0;
    // isDigit also accepts non-ASCII digits; the < 128 test keeps them out of the number.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        ++mantissa;
    }
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
            ++i;
            ++mantissa;
        }
    }
    // A sign or point alone, such as "+" or "-.", has no digits and gives 0.
    if (mantissa == 0)
        return 0;
    qsizetype end = i;
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        qsizetype expDigits = 0;
        while (j < text.size() && text[j].isDigit() && text[j].unicode() < 128) {
            ++j;
            ++expDigits;
        }
        // The exponent counts only with at least one digit: "3e" reads as 3 and "2e3" as 2000.
        if (expDigits > 0)
            end = j;
    }
    bool ok = false;
    value = text.mid(start, end - start).toDouble(&ok);
    if (!ok || std::isnan(value))
        return 0;
    // Rounds in the default mode, halves to even: "2.5" gives 2 and "3.5" gives 4.
    value = std::nearbyint(value);
    // Clamped rather than overflowing: "1e20" gives INT_MAX.
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

std::optional<WebPost> ParseWebPost(const QString& url, const QByteArray& body)
{
    // An empty body is never a post, even on the settings page.
    if (body.isEmpty())
        return std::nullopt;
    const auto fields = Fields(body);
    WebPost post;
    post.settingsPage = url.contains(kSettingsPage);
    // Sys_ID only has to be present; an empty value still counts.
    if (!post.settingsPage && !Find(fields, QStringLiteral("Sys_ID")))
        return std::nullopt;
    const auto text = [&](const char* name) {
        return Find(fields, QString::fromLatin1(name)).value_or(QString());
    };
    const auto number = [&](const char* name, int fallback) {
        const auto v = Find(fields, QString::fromLatin1(name));
        return v ? LeadingNumber(*v) : fallback;
    };
    if (post.settingsPage) {
        // The page's name and location are a camera's texts like any other:
        // decoded once (above), what never shows and trailing blanks go.
        const auto shown = [](std::optional<QString> v) {
            // An absent field stays nullopt, so frmWeb keeps the slot's own name and location.
            return v ? std::optional(StripHiddenText(*v)) : v;
        };
        post.serverName = shown(Find(fields, QStringLiteral("SRV_Name")));
        post.serverLocation = shown(Find(fields, QStringLiteral("SRV_Location")));
        // The address is taken as posted, without StripHiddenText.
        post.ipAddress = Find(fields, QStringLiteral("IP_Address"));
    }
    post.userName = text("Sys_ID");
    post.password = text("Sys_Password");
    post.secondPort = number("Second_Port", 0);
    post.webSecond = number("Web_Second", 0);
    post.imageSecond = number("Image_Second", 0);
    post.ipAssign = number("IP_ASSIGN", 1);
    return post;
}
