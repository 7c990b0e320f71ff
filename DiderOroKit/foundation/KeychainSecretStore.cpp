#include "foundation/KeychainSecretStore.h"
#include "foundation/KitLogging.h"

#include "foundation/KeyringThread.h"
#include "foundation/SecretReply.h"
#include "foundation/TextFiles.h"

#include <QLoggingCategory>

#include <qt6keychain/keychain.h>

namespace {
qint32 statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretStatus::ok;
    case QKeychain::EntryNotFound:
        return SecretStatus::itemNotFound;
    case QKeychain::AccessDeniedByUser:
        return SecretStatus::userCanceled;
    case QKeychain::AccessDenied:
        return SecretStatus::authFailed;
    case QKeychain::NoBackendAvailable:
        return SecretStatus::notAvailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        break;
    }
    return SecretStatus::internalError;
}

// Starts `job` on the keyring thread and hands its outcome to `done` there. The job is
// a child of the thread's context and deletes itself once finished.
template<class Job>
void runJob(Job *job, const QString &account, std::function<void(Job *)> done)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never plain text in a settings file
    job->setKey(account);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job *finished) {
        done(static_cast<Job *>(finished));
    });
    job->start();
}
} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service))
{
}

void KeychainSecretStore::startLookup(const SecretAccount &slot, std::function<void(Read)> done)
{
    const bool posted = KeyringThread::instance().post([service = m_service, account = slot.account(), done](QObject *context) {
        runJob<QKeychain::ReadPasswordJob>(new QKeychain::ReadPasswordJob(service, context), account,
                                           [done](QKeychain::ReadPasswordJob *job) {
            const qint32 status = statusOf(job->error());
            if (status != SecretStatus::ok) {
                if (status != SecretStatus::itemNotFound)
                    qCWarning(lcKeyring) << "keyring lookup failed:" << job->errorString();
                done(Read{std::nullopt, status});
                return;
            }
            done(Read{TextFiles::strictUtf8(job->binaryData()), status});
        });
    });
    if (!posted)
        done(Read{std::nullopt, SecretStatus::notAvailable});
}

KeychainSecretStore::Read KeychainSecretStore::read(const SecretAccount &slot)
{
    auto reply = SecretReply<Read>::make();
    startLookup(slot, [reply](Read result) { reply->fulfil(std::move(result)); });
    if (const auto result = reply->waitFor(m_patience.allowance())) {
        m_patience.answered();
        return *result;
    }
    m_patience.gaveUp();
    return Read{std::nullopt, SecretStatus::timedOut};
}

void KeychainSecretStore::startRead(const SecretAccount &slot, std::function<void(std::optional<QString>)> done)
{
    startLookup(slot, [done = std::move(done)](Read result) { done(std::move(result.value)); });
}

qint32 KeychainSecretStore::set(const std::optional<QString> &value, const SecretAccount &slot)
{
    auto reply = SecretReply<qint32>::make();
    const bool store = value && !value->isEmpty();
    const bool posted = KeyringThread::instance().post([service = m_service, account = slot.account(), store,
                                                        text = store ? *value : QString(), reply](QObject *context) {
        if (store) {
            auto *job = new QKeychain::WritePasswordJob(service, context);
            job->setTextData(text); // plain UTF-8, as other keyring tools show it
            runJob<QKeychain::WritePasswordJob>(job, account, [reply](QKeychain::WritePasswordJob *done) {
                if (done->error() != QKeychain::NoError)
                    qCWarning(lcKeyring) << "keyring write failed:" << done->errorString();
                reply->fulfil(statusOf(done->error()));
            });
            return;
        }
        runJob<QKeychain::DeletePasswordJob>(new QKeychain::DeletePasswordJob(service, context), account,
                                             [reply](QKeychain::DeletePasswordJob *done) {
            // Deleting what is not there is what the caller wanted.
            const qint32 status = statusOf(done->error());
            reply->fulfil(status == SecretStatus::itemNotFound ? SecretStatus::ok : status);
        });
    });
    if (!posted)
        return SecretStatus::notAvailable;
    if (const auto status = reply->waitFor(m_patience.allowance())) {
        m_patience.answered();
        return *status;
    }
    m_patience.gaveUp();
    return SecretStatus::timedOut;
}
