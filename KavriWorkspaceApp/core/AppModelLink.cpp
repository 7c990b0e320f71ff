#include "AppModel.h"

// Placeholder: the link and push answers.
void AppModel::startLink() {}
void AppModel::stopLink() {}
void AppModel::notePush(const QString &) {}
std::optional<QByteArray> AppModel::handlePush(const QString &, const std::optional<QByteArray> &) { return std::nullopt; }
std::optional<qint64> AppModel::intValue(const std::optional<QJsonValue> &) { return std::nullopt; }
int AppModel::diskUsedPercent() const { return 0; }
int AppModel::diskUsedPercentOf(const QString &) { return 0; }
