#pragma once

#include <QList>
#include <QString>

#include <optional>

// The topics of the Help window, in the order of its sidebar and the Help menu.
enum class HelpTopic {
    connecting,
    debugBridge,
    onTheBar,
};

namespace HelpTopics {
// The user default that holds the current topic.
inline const QString storedKey = QStringLiteral("helpTopic");

QList<HelpTopic> all();
QString rawValue(HelpTopic topic);
std::optional<HelpTopic> fromRawValue(const QString &raw);
QString title(HelpTopic topic);
QString symbol(HelpTopic topic);
// The chapter of the online manual.
QString anchor(HelpTopic topic);

// The current topic; connecting when none is stored or the stored text names no topic.
HelpTopic stored();
void store(HelpTopic topic);
} // namespace HelpTopics
