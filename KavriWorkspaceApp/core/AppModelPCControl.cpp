#include "AppModel.h"

// Placeholder: PC control from the bar.
void AppModel::handlePCControl(const std::optional<QJsonValue> &) {}
void AppModel::stepVivoLayer(int) {}
void AppModel::confirmOpenBrowser(const QUrl &) {}
QCoro::Task<std::optional<qint64>> AppModel::showCubeCard(int, std::optional<DiveVezSession>, std::optional<QString>) { co_return std::nullopt; }
QCoro::Task<> AppModel::switchPage(DiveVezSession, QString) { co_return; }
