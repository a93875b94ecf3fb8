/*
 * Carries a question from a worker to the context's thread and blocks the worker until it is
 * answered or a stop is requested. The three public methods wrap their call in a function that ask
 * queues, and both threads then meet in a shared PendingAnswer. It must be called from a thread
 * other than the context's, whose event loop has to be running to deliver the question.
 */
#include "engine/prompt/CrossThreadPrompter.h"

#include "engine/sync/RunStop.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// One question between the two threads: the answer, or that the asker no longer waits.
struct PendingAnswer
{
    // Guards the three flags below, which both threads read or write.
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool answer = false;
    bool withdrawn = false;
};

} // namespace

CrossThreadPrompter::CrossThreadPrompter(Prompter &target, QObject *context, const RunStop *stop)
    : m_target(target)
    , m_context(context)
    , m_stop(stop)
{
}

bool CrossThreadPrompter::confirm(const QString &caption, const QString &text)
{
    return ask([caption, text](Prompter &target) { return target.confirm(caption, text); });
}

void CrossThreadPrompter::inform(const QString &caption, const QString &text, Severity severity)
{
    ask([caption, text, severity](Prompter &target) {
        target.inform(caption, text, severity);
        // A notice has no answer; the value only satisfies the signature that ask expects.
        return true;
    });
}

bool CrossThreadPrompter::askNewVersion()
{
    return ask([](Prompter &target) { return target.askNewVersion(); });
}

bool CrossThreadPrompter::ask(std::function<bool(Prompter &)> question)
{
    // Shared ownership, because a withdrawn asker returns while the queued call may still need
    // this object.
    auto pending = std::make_shared<PendingAnswer>();
    Prompter *target = &m_target;
    QMetaObject::invokeMethod(
        m_context,
        [pending, target, question = std::move(question)] {
            {
                const std::lock_guard<std::mutex> lock(pending->mutex);
                if (pending->withdrawn)
                    return;
            }
            // Asked without holding the mutex: the waiting worker needs it to wake and notice a
            // stop while the dialog is open. An answer given after that is stored and ignored.
            const bool answer = question(*target);
            const std::lock_guard<std::mutex> lock(pending->mutex);
            pending->answer = answer;
            pending->done = true;
            pending->answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(pending->mutex);
    while (!pending->done) {
        if (m_stop && m_stop->requested()) {
            pending->withdrawn = true;
            return false;
        }
        // The wait is short because a stop request does not signal this condition; the loop looks
        // for one about every 100 ms.
        pending->answered.wait_for(lock, std::chrono::milliseconds(100));
    }
    return pending->answer;
}
