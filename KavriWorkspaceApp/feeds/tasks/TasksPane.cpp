#include "feeds/tasks/TasksPane.h"

#include "feeds/tasks/TasksFeed.h"
#include "views/FormSection.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"

namespace TasksPane {

QWidget *make(const PaneContext &context)
{
    auto *section = new FormSection(QStringLiteral("Tasks"));
    section->setObjectName(QStringLiteral("tasksSettings"));
    auto *key = new CredentialRow(QStringLiteral("Linear API key"),
                                  CredentialBinding{[read = context.secret] { return read ? read(TasksFeed::keyName) : QString(); },
                                                    [write = context.setSecret](const QString &value) {
                                                        if (write)
                                                            write(TasksFeed::keyName, value);
                                                    }});
    key->setObjectName(QStringLiteral("linearKey"));
    key->setSecret(true);
    key->setPrompt(QStringLiteral("lin_api_…"));
    key->setOptional(false);
    section->addRow(key);
    auto *error = new StatusLabel(QString(), StatusKind::failed);
    error->setObjectName(QStringLiteral("linearError"));
    section->addRow(error);
    // The feed reports Linear's refusal as its last failure; without a feed nothing failed.
    const QPointer<Feed> feed = context.feed;
    const auto update = [key, error, feed] {
        const OptionalText failure = feed ? feed->lastError() : OptionalText();
        key->setStatus(failure ? CredentialStatus::failed : CredentialStatus::unchecked);
        error->setText(failure.value_or(QString()));
        error->setVisible(failure.has_value());
    };
    if (feed) {
        QObject::connect(feed, &Feed::changed, section, update);
        QObject::connect(feed, &Feed::changed, key, &CredentialRow::refresh);
    }
    update();
    section->setFooter(QStringLiteral("Linear → Settings → Security & access → Personal API keys. ")
                       + (context.secretsInFiles ? QStringLiteral("Kept in a private file on this computer.")
                                                 : QStringLiteral("Kept in this computer's keyring.")));
    return section;
}

} // namespace TasksPane
