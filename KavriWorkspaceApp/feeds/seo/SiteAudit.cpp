// The audit's pure half: the address tidier and what the page's markup and robots.txt say.
#include "feeds/seo/SiteAudit.h"

#include "foundation/TextCut.h"
#include "foundation/TextTrim.h"

#include <QRegularExpression>
#include <QSslCertificate>
#include <QUrl>

#include <algorithm>

namespace SiteAudit {

namespace {

constexpr auto kNoCase = QRegularExpression::CaseInsensitiveOption;

// The markup patterns run under a match limit of PCRE2's own (set in the pattern): on a
// hostile page ("<meta" 200,000 times without ">") they end in a limit error, which counts
// as no match, instead of backtracking for minutes. Real pages stay far below it.
QRegularExpression limited(const QString &pattern)
{
    return QRegularExpression(QStringLiteral("(*LIMIT_MATCH=300000)") + pattern, kNoCase);
}

// The first group of the first match; none when nothing matches. A failed match (the
// matcher's limit) reports as no match.
std::optional<QString> firstGroup(const QRegularExpression &pattern, const QString &text)
{
    if (!pattern.isValid())
        return std::nullopt;
    const QRegularExpressionMatch found = pattern.match(text);
    if (!found.hasMatch())
        return std::nullopt;
    return found.captured(1);
}

bool anyMatch(const QRegularExpression &pattern, const QString &text)
{
    return pattern.isValid() && pattern.match(text).hasMatch();
}

int stateRank(const QString &state)
{
    if (state == u"fail")
        return 0;
    if (state == u"warn")
        return 1;
    if (state == u"ok")
        return 2;
    return 3;
}

} // namespace

QJsonObject checkRow(const char *id, const char *label, const char *state, const QString &detail)
{
    return QJsonObject{{QStringLiteral("id"), QLatin1String(id)},
                       {QStringLiteral("label"), QLatin1String(label)},
                       {QStringLiteral("state"), QLatin1String(state)},
                       {QStringLiteral("detail"), detail}};
}

QString normalized(const QString &typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return QString();
    const QString lower = text.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        text.prepend(QLatin1String("https://"));
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.host().contains(QLatin1Char('.')))
        return QString();
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return QString();
    url.setHost(url.host().toLower());
    url.setFragment(QString());
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    if (!url.isValid())
        return QString();
    return url.toString(QUrl::FullyEncoded);
}

QString clean(const QString &title)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString text = title;
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(spaces, QStringLiteral(" "));
    return TextTrim::spacesAndTabs(text);
}

std::optional<QString> meta(const QString &key, const QString &markup, const QString &attribute)
{
    const QString escaped = QRegularExpression::escape(key);
    const QRegularExpression before = limited(QStringLiteral("<meta[^>]+") + attribute + QStringLiteral("=[\"']") + escaped
                                              + QStringLiteral("[\"'][^>]+content=[\"']([^\"']*)[\"']"));
    if (std::optional<QString> found = firstGroup(before, markup))
        return found;
    const QRegularExpression after = limited(QStringLiteral("<meta[^>]+content=[\"']([^\"']*)[\"'][^>]+") + attribute
                                             + QStringLiteral("=[\"']") + escaped + QStringLiteral("[\"']"));
    return firstGroup(after, markup);
}

QStringList lines(const QString &text)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    return text.split(lineBreaks, Qt::SkipEmptyParts);
}

bool blocksEverything(const QString &robots)
{
    bool forAll = false;
    for (const QString &raw : lines(robots)) {
        QString line = raw;
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        line = TextTrim::spacesAndTabs(line).toLower();
        if (line.startsWith(QLatin1String("user-agent:")))
            forAll = TextTrim::spacesAndTabs(QStringView(line).sliced(11)) == u"*";
        else if (forAll && line.startsWith(QLatin1String("disallow:")) && TextTrim::spacesAndTabs(QStringView(line).sliced(9)) == u"/")
            return true;
    }
    return false;
}

Markup markup(const QString &page)
{
    static const QRegularExpression titlePattern = limited(QStringLiteral("<title[^>]*>([\\s\\S]*?)</title>"));
    static const QRegularExpression h1Pattern = limited(QStringLiteral("<h1[\\s>]"));
    static const QRegularExpression canonicalPattern = limited(QStringLiteral("<link[^>]+rel=[\"']?canonical[\"']?[^>]*>"));
    static const QRegularExpression langPattern = limited(QStringLiteral("<html[^>]+lang=[\"']?[a-zA-Z-]+"));

    const qsizetype headEnd = page.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive);
    const QString head = headEnd >= 0 ? page.left(headEnd) : page.left(headChars);
    const auto named = [&head](const char *key) { return meta(QLatin1String(key), head, QStringLiteral("name")); };

    Markup found;
    QList<QJsonObject> &rows = found.checks;

    found.title = clean(firstGroup(titlePattern, head).value_or(QString()));
    if (found.title.isEmpty()) {
        rows << checkRow("title", "Title", "fail", QStringLiteral("missing"));
    } else {
        const qsizetype count = TextCut::count(found.title);
        rows << checkRow("title", "Title", count >= 10 && count <= 65 ? "ok" : "warn", QString::number(count) + QStringLiteral(" characters"));
    }

    const QString description = named("description").value_or(QString());
    if (description.isEmpty()) {
        rows << checkRow("description", "Meta description", "fail", QStringLiteral("missing"));
    } else {
        const qsizetype count = TextCut::count(description);
        rows << checkRow("description", "Meta description", count >= 50 && count <= 160 ? "ok" : "warn",
                      QString::number(count) + QStringLiteral(" characters"));
    }

    qsizetype h1s = 0;
    if (h1Pattern.isValid()) {
        for (auto it = h1Pattern.globalMatch(page); it.hasNext(); it.next())
            ++h1s;
    }
    rows << checkRow("h1", "One H1 heading", h1s == 1 ? "ok" : h1s == 0 ? "fail" : "warn",
                  h1s == 1 ? QString() : QString::number(h1s) + QStringLiteral(" found"));

    const bool noindex = named("robots").value_or(QString()).toLower().contains(QLatin1String("noindex"));
    rows << checkRow("indexable", "Can be indexed", noindex ? "fail" : "ok", noindex ? QStringLiteral("noindex") : QString());
    rows << checkRow("canonical", "Canonical link", anyMatch(canonicalPattern, head) ? "ok" : "warn");
    rows << checkRow("lang", "Language set", anyMatch(langPattern, page) ? "ok" : "warn");
    rows << checkRow("viewport", "Mobile viewport", named("viewport") ? "ok" : "fail");
    const bool social = meta(QStringLiteral("og:title"), head, QStringLiteral("property"))
                        && meta(QStringLiteral("og:image"), head, QStringLiteral("property"));
    rows << checkRow("social", "Social preview", social ? "ok" : "warn");
    return found;
}

qsizetype locCount(const QByteArray &sitemap)
{
    qsizetype count = 0;
    const qsizetype end = sitemap.size() - 4;
    for (qsizetype at = sitemap.indexOf('<'); at >= 0 && at < end; at = sitemap.indexOf('<', at + 1)) {
        if (QByteArrayView(sitemap).sliced(at + 1, 4).compare("loc>", Qt::CaseInsensitive) == 0)
            ++count;
    }
    return count;
}

std::optional<qint64> certDays(const QSslCertificate &certificate, const QDateTime &now)
{
    const QDateTime expiry = certificate.expiryDate();
    if (certificate.isNull() || !expiry.isValid())
        return std::nullopt;
    return now.secsTo(expiry) / 86400; // integer division cuts toward zero
}

QJsonObject result(QList<QJsonObject> checks, int status, qint64 ms, const QString &title, std::optional<qint64> days,
                   const QDateTime &at)
{
    std::stable_sort(checks.begin(), checks.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return stateRank(a.value(QLatin1String("state")).toString()) < stateRank(b.value(QLatin1String("state")).toString());
    });
    qint64 fails = 0;
    qint64 warns = 0;
    QJsonArray rows;
    for (const QJsonObject &row : std::as_const(checks)) {
        const QString state = row.value(QLatin1String("state")).toString();
        fails += state == u"fail";
        warns += state == u"warn";
        rows.append(row);
    }
    return QJsonObject{{QStringLiteral("at"), at.toSecsSinceEpoch()},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("ms"), ms},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("checks"), rows},
                       {QStringLiteral("ok"), qint64(checks.size()) - fails - warns},
                       {QStringLiteral("warn"), warns},
                       {QStringLiteral("fail"), fails},
                       {QStringLiteral("certDays"), days ? QJsonValue(*days) : QJsonValue(QJsonValue::Null)}};
}

} // namespace SiteAudit
