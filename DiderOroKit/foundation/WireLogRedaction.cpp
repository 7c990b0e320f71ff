#include "foundation/WireLog.h"

#include "foundation/TextCut.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <string_view>

namespace {

QRegularExpression compile(const char *pattern)
{
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption);
}

// A JSON string body, escaped quotes included: `"a\"b"` must not end at the escaped quote.
#define JSON_STRING_BODY R"re((?:[^"\\]|\\.)*)re"

struct Patterns {
    // Secrets in every logged line.
    QRegularExpression jsonSecret = compile(
        R"re(("(?:token|apiKey|APIKey|api_key|sessionToken|password|passwd|pwd|psk|secret|clientSecret|client_secret|access_token|refresh_token|accessToken|refreshToken|Authorization|authorization|key)"\s*:\s*"))re" JSON_STRING_BODY R"re(("))re");
    // Any other key that ends in token, secret, password, API key or cookie, in any case.
    QRegularExpression jsonSecretSuffix = compile(
        R"re(("[A-Za-z0-9_.\-]*(?i:token|secret|password|apikey|api_key|api-key|cookie)"\s*:\s*"))re" JSON_STRING_BODY R"re(("))re");
    QRegularExpression querySecret = compile(
        R"re(((?:[?&]|\b)(?:sessionToken|token|key|apiKey|access_token|refresh_token|client_secret|code_verifier|code|password|api_key)=)[^&\s"]+)re");
    // The whole credential of an authorisation header, whatever its scheme.
    QRegularExpression authHeader = compile(
        R"re(((?i:proxy-authorization|authorization|x-quillmor-key)\s*:\s*)(?:[A-Za-z][A-Za-z0-9._~+/\-]*\s+(?=[^\s",}]))?[^\s",}]+)re");
    QRegularExpression cookieHeader = compile(R"re((\b(?i:set-cookie|cookie)\s*:\s*)[^\r\n]+)re");
    QRegularExpression keyHeader = compile(R"re((\b(?i:x-api-key|api-key|api-sign|app_key|app_id)\s*:\s*)[^\s",}]+)re");
    QRegularExpression authAct = compile(R"re("act"\s*:\s*100\s*[,}])re");
    QRegularExpression data = compile(R"re(("data"\s*:\s*"))re" JSON_STRING_BODY R"re(("))re");
    QRegularExpression prop7 = compile(R"re("propertyId"\s*:\s*7\s*[,}])re");
    QRegularExpression prop7Value = compile(R"re(("(?:value|result)"\s*:\s*")[0-9A-Fa-f]+("))re");
    QRegularExpression anyValue = compile(R"re(("(?:value|result)"\s*:\s*"))re" JSON_STRING_BODY R"re(("))re");
    QRegularExpression coordKey = compile(R"re(((?:\b|")(?:lat|lon|lng|latitude|longitude)"?\s*[=:]\s*"?-?\d{1,3}\.\d)\d+)re");
    QRegularExpression coordPair = compile(R"re(\((-?\d{1,3}\.\d)\d*\s*,\s*(-?\d{1,3}\.\d)\d*\))re");

    // Only in reports the user shares.
    QRegularExpression ipv4 = compile(R"re(\b(\d{1,3})\.(\d{1,3})\.\d{1,3}\.\d{1,3}\b)re");
    QRegularExpression coordNumber = compile(R"re(((?:\b|")(?:lat|lon|lng|latitude|longitude)"?\s*[=:]\s*"?)-?\d{1,3}(?:\.\d+)?)re");
    QRegularExpression place = compile("((?:location|weather|geolocation)\\b[^\\n]*?(?:\u2192|@)\\s*)[^\\n(]+");
    QRegularExpression ssid = compile(R"re(("(?:ssid|SSID)"\s*:\s*"))re" JSON_STRING_BODY R"re(("))re");
    // The length of a refused password tells too much about it.
    QRegularExpression wrongPassword = compile(R"re((wrong password \()\d+( characters? sent\)))re");
};

#undef JSON_STRING_BODY

const Patterns &patterns()
{
    static const Patterns compiled; // thread-safe once, read-only afterwards
    return compiled;
}

// What each rule needs to find in a text before it can match at all. A rule whose needle is
// missing is skipped, so a typical frame costs a few byte searches instead of every pattern.
// No replacement creates a needle (none holds "<" or ">", which every replacement brings),
// so the text is judged once, before the first rule. Texts beyond ASCII run every rule: the
// patterns' case-insensitive parts follow Unicode's case folding there.
struct Needles {
    bool ascii = false;    // the needles below are exact where they say so
    bool secretKey = true; // the JSON key rules
    bool query = true;
    bool authHeader = true;
    bool cookie = true;
    bool keyHeader = true;
    bool authAct = true;
    bool property7 = true;
    bool coordKey = true;
    bool coordPair = true;

    static Needles of(const QString &text)
    {
        Needles needles;
        QByteArray exact(text.size(), Qt::Uninitialized);
        QByteArray lower(text.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c >= 0x80)
                return needles;
            exact[i] = char(c);
            lower[i] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        }
        needles.ascii = true;
        const auto has = [](const QByteArray &in, std::string_view needle) {
            return std::string_view(in.constData(), size_t(in.size())).find(needle) != std::string_view::npos;
        };
        const bool cookie = has(lower, "cookie");
        const bool authorization = has(lower, "authorization");
        needles.secretKey = has(lower, "token") || has(lower, "key") || has(lower, "pass") || has(lower, "pwd")
            || has(lower, "psk") || has(lower, "secret") || authorization || cookie;
        // Every key of the query rule ends in one of these right before its "=".
        needles.query = has(exact, "oken=") || has(exact, "key=") || has(exact, "Key=") || has(exact, "secret=")
            || has(exact, "verifier=") || has(exact, "code=") || has(exact, "password=");
        needles.authHeader = authorization || has(lower, "x-quillmor-key");
        needles.cookie = cookie;
        needles.keyHeader = has(lower, "api-") || has(lower, "app_");
        needles.authAct = has(exact, "\"act\"") && has(exact, "100");
        needles.property7 = has(exact, "\"propertyId\"");
        needles.coordKey = has(exact, "lat") || has(exact, "lon") || has(exact, "lng");
        needles.coordPair = exact.contains('(') && exact.contains(',');
        return needles;
    }
};

// Whether an ASCII text holds the JSON member `"key"` with the bare value `value`, followed by
// "," or "}", with any white space around the colon and before the end: what the "act" and
// "propertyId" conditions look for, without a regular expression.
bool hasMember(QStringView text, QLatin1StringView key, QLatin1StringView value)
{
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; };
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        qsizetype i = at + key.size();
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i >= text.size() || text[i] != u':')
            continue;
        ++i;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (!text.sliced(i).startsWith(value))
            continue;
        i += value.size();
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i < text.size() && (text[i] == u',' || text[i] == u'}'))
            return true;
    }
    return false;
}

const QString kRedacted1 = QStringLiteral("\\1<redacted>");
const QString kRedacted12 = QStringLiteral("\\1<redacted>\\2");

} // namespace

QString WireLog::redact(const QString &text)
{
    const Patterns &p = patterns();
    const Needles needles = Needles::of(text);
    QString out = text;
    if (needles.secretKey) {
        out.replace(p.jsonSecret, kRedacted12);
        out.replace(p.jsonSecretSuffix, kRedacted12);
    }
    if (needles.query)
        out.replace(p.querySecret, kRedacted1);
    if (needles.authHeader)
        out.replace(p.authHeader, kRedacted1);
    if (needles.cookie)
        out.replace(p.cookieHeader, kRedacted1);
    if (needles.keyHeader)
        out.replace(p.keyHeader, kRedacted1);
    const auto member = [&](const QRegularExpression &pattern, QLatin1StringView key, QLatin1StringView value) {
        return needles.ascii ? hasMember(out, key, value) : pattern.match(out).hasMatch();
    };
    if (needles.authAct && member(p.authAct, QLatin1StringView("\"act\""), QLatin1StringView("100")))
        out.replace(p.data, kRedacted12);
    if (needles.property7 && member(p.prop7, QLatin1StringView("\"propertyId\""), QLatin1StringView("7")))
        out.replace(p.prop7Value, kRedacted12);
    if (needles.coordKey)
        out.replace(p.coordKey, QStringLiteral("\\1"));
    if (needles.coordPair)
        out.replace(p.coordPair, QStringLiteral("(\\1,\\2)"));
    return out;
}

QString WireLog::maskWiFiConfig(const QString &text)
{
    QString out = text;
    out.replace(patterns().anyValue, kRedacted12);
    return out;
}

namespace wirelog_detail {

// Masks every literal of `masks` in one pass, so a mask never lands inside another's
// replacement. Matching ignores case: a place or network name written otherwise is still
// the same name.
QString maskLiterals(const QString &text, const WireLog::ReportMasks &masks)
{
    struct Literal {
        QString text;
        QString replacement;
    };
    QList<Literal> literals;
    const auto add = [&literals](const QStringList &texts, const QString &replacement) {
        static const QString open = QStringLiteral("\u201C");
        static const QString close = QStringLiteral("\u201D");
        for (const QString &literal : texts) {
            if (literal.isEmpty())
                continue;
            if (literal.size() < 3)
                literals.append({open + literal + close, open + replacement + close});
            else
                literals.append({literal, replacement});
        }
    };
    // Secrets first: a text that is both a secret and a name is masked as a secret.
    add(masks.secrets, QStringLiteral("<redacted>"));
    add(masks.networks, QStringLiteral("<ssid>"));
    add(masks.places, QStringLiteral("<place>"));
    if (literals.isEmpty())
        return text;
    std::stable_sort(literals.begin(), literals.end(),
                     [](const Literal &a, const Literal &b) { return a.text.size() > b.text.size(); });
    QStringList alternatives;
    QHash<QString, QString> replacements; // by the folded text; the first entry wins
    for (const Literal &literal : literals) {
        alternatives << QRegularExpression::escape(literal.text);
        const QString folded = literal.text.toCaseFolded();
        if (!replacements.contains(folded))
            replacements.insert(folded, literal.replacement);
    }
    const QRegularExpression any(alternatives.join(QLatin1Char('|')),
                                 QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = any.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(from, match.capturedStart() - from);
        out += replacements.value(match.captured().toCaseFolded(), QStringLiteral("<redacted>"));
        from = match.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace wirelog_detail

QString WireLog::forReport(const QString &text, const QStringList &serials, const ReportMasks &masks, ReportText kind)
{
    const Patterns &p = patterns();
    QString out = redact(masks.isEmpty() ? text : wirelog_detail::maskLiterals(text, masks));
    out.replace(p.wrongPassword, QStringLiteral("\\1…\\2"));
    for (const QString &serial : serials) {
        if (serial.size() > 4)
            out.replace(serial, QStringLiteral("\u2026") + serial.right(4));
    }
    out.replace(p.ipv4, QStringLiteral("\\1.\\2.x.x"));
    out.replace(p.coordNumber, QStringLiteral("\\1?"));
    out.replace(p.coordPair, QStringLiteral("(?)"));
    if (kind == ReportText::logged)
        out.replace(p.place, QStringLiteral("\\1<place>"));
    out.replace(p.ssid, QStringLiteral("\\1<ssid>\\2"));
    return out;
}

QString WireLog::maskSSID(const QString &name)
{
    const qsizetype count = TextCut::count(name);
    const QString length = QStringLiteral("\u2026(%1)").arg(count);
    return count > 2 ? TextCut::first(name, 2) + length : length;
}
