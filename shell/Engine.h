#pragma once
// The engine: a thread of its own that owns the form's routines and everything that talks to the
// ERP, the web panel and the store (the ERP connection with qryAux and the figures, IdHTTP1,
// ConexaoCATALOGO, the status). The form is made, used and destroyed on that thread, so its
// connections never leave it. Jobs run there one at a time, in the order they were asked for;
// the window (FormView) never waits on it.

#include "platform/Platform.h"
#include "shell/Mailbox.h"
#include "shell/Principal.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace velorix::shell {

class Engine {
public:
    using Job = std::function<void(TForm1&)>;

    // Starts the thread and makes the form on it.
    Engine(platform::Platform platform, FormOptions options);
    // stop() when it was not called.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // A job after those asked before it; `what` is what the window shows while it runs
    // ("Sincronizando"). An error escaping it reaches the error display, as a click's did.
    void post(const QString& what, Job job);
    // The sync cycle. While one waits to start, another adds nothing (false): a second click
    // during a cycle makes one more cycle, never a pile of them.
    bool postSync(Job cycle);
    // Work that is no job of its own (a change of the window's controls): taken between two jobs,
    // with no busy state.
    void postQuiet(Job work);
    // Blocks until every job asked so far has run (the one-shot modes and the tests; never the window).
    void wait();
    // No job running or waiting.
    bool idle() const { return pending_.load() == 0; }

    // The program is closing: the running request is cancelled, the running job ends at its next
    // step, the jobs still waiting are dropped, and the form (with its connections) is destroyed on
    // the engine thread. False when the thread did not end within `ms` (a statement the ERP
    // server is still running); every file is whole either way, each being replaced at once.
    bool stop(int ms);

    // The form. Its signals may be connected from any thread; it is read only on the engine
    // thread, or after wait().
    TForm1& form() { return *form_; }
    QThread* thread() { return &thread_; }
    // The desktop's window-side services (tray, message boxes, error display) as the engine
    // calls them: each call is carried over to the thread of `gui` (which outlives the engine);
    // only the questions whose answer the flow needs (the restart question, where to save the
    // diagnostics) wait for it.
    static platform::Platform withGuiServices(platform::Platform platform, QObject* gui);

private:
    void run(std::function<void()> work);
    void done();

    QThread thread_;
    Mailbox* mailbox_ = nullptr;  // lives on thread_: what queued work is delivered to
    std::unique_ptr<TForm1> form_;
    std::atomic<int> pending_{0};
    std::atomic<bool> syncWaiting_{false};
    std::atomic<bool> stopping_{false};
    bool stopped_ = false;
    std::mutex mutex_;
    std::condition_variable idleChanged_;
};

}  // namespace velorix::shell
