#include "shell/Engine.h"

#include "net/Http.h"

#include <QDeadlineTimer>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>

namespace velorix::shell {

Engine::Engine(platform::Platform platform, FormOptions options) {
    thread_.setObjectName(QStringLiteral("velorix-engine"));
    mailbox_ = new Mailbox;
    mailbox_->moveToThread(&thread_);
    thread_.start();
    // Made on its thread: the ERP connection belongs to the thread that creates it.
    ++pending_;
    mailbox_->post([&] {
        form_ = std::make_unique<TForm1>(std::move(platform), std::move(options));
        done();
    });
    wait();
}

Engine::~Engine() {
    if (!stopped_) stop(-1);
    delete mailbox_;
}

void Engine::run(std::function<void()> work) {
    if (!stopping_.load() && form_) work();
    done();
}

void Engine::done() {
    const std::lock_guard<std::mutex> lock(mutex_);
    --pending_;
    idleChanged_.notify_all();
}

void Engine::post(const QString& what, Job job) {
    ++pending_;
    mailbox_->post([this, what, job = std::move(job)] {
        run([&] {
            TForm1& f = *form_;
            const TForm1::JobScope scope(f, what);
            f.guarded([&] { job(f); });
        });
    });
}

bool Engine::postSync(Job cycle) {
    if (syncWaiting_.exchange(true)) return false;
    post(QStringLiteral("Sincronizando"), [this, cycle = std::move(cycle)](TForm1& f) {
        syncWaiting_.store(false);
        cycle(f);
    });
    return true;
}

void Engine::postQuiet(Job work) {
    ++pending_;
    mailbox_->post([this, work = std::move(work)] {
        run([&] {
            TForm1& f = *form_;
            f.guarded([&] { work(f); });
        });
    });
}

void Engine::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    idleChanged_.wait(lock, [this] { return pending_.load() == 0; });
}

bool Engine::stop(int ms) {
    if (stopped_) return true;
    stopping_.store(true);
    // The running request and the running ERP statement end now, with an error in their routine.
    net::CancelRequests();
    if (form_) form_->conexao().cancelRunning();
    // After the running job: the form and its connections end on their own thread.
    // The end is told through a standard mutex: Qt's wait for a thread is invisible to a thread checker.
    struct End {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    auto end = std::make_shared<End>();
    mailbox_->post([this, end] {
        if (form_) {
            // Stopped on purpose: no cycle is due any more (--status).
            form_->Timer1.stop();
            form_->noteNextCycle();
        }
        form_.reset();
        net::EndRequestThread();
        {
            const std::lock_guard<std::mutex> lock(end->m);
            end->done = true;
        }
        end->cv.notify_all();
        QThread::currentThread()->quit();
    });
    const QDeadlineTimer deadline = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
    {
        std::unique_lock<std::mutex> lock(end->m);
        while (!end->done) {
            if (deadline.isForever()) {
                end->cv.wait(lock);
            } else if (end->cv.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(
                                                  0, deadline.remainingTime()))) == std::cv_status::timeout &&
                       !end->done) {
                return false;
            }
        }
    }
    if (!thread_.wait(deadline)) return false;
    stopped_ = true;
    net::ResumeRequests();
    return true;
}

namespace {

// The window thread's mailbox, shared by the services carried over to it.
using GuiBox = Mailbox*;

// Work for the window's thread: run there, now when this is that thread.
void onGui(GuiBox gui, std::function<void()> f) {
    if (QThread::currentThread() == gui->thread()) {
        f();
    } else {
        gui->post(std::move(f));
    }
}

class GuiTray : public platform::Tray {
public:
    GuiTray(std::shared_ptr<platform::Tray> inner, GuiBox gui)
        : inner_(std::move(inner)), gui_(gui), available_(inner_->available()), visible_(inner_->isVisible()) {}
    bool available() const override { return available_; }
    void setVisible(bool visible) override {
        visible_.store(visible);
        onGui(gui_, [t = inner_, visible] { t->setVisible(visible); });
    }
    // Only the form shows and hides the icon: what it asked last is what the icon does.
    bool isVisible() const override { return visible_.load(); }
    void setToolTip(const QString& text) override {
        onGui(gui_, [t = inner_, text] { t->setToolTip(text); });
    }
    void showBalloon(const QString& title, const QString& text) override {
        onGui(gui_, [t = inner_, title, text] { t->showBalloon(title, text); });
    }
    void setStatus(platform::TrayStatus status) override {
        onGui(gui_, [t = inner_, status] { t->setStatus(status); });
    }

private:
    std::shared_ptr<platform::Tray> inner_;
    GuiBox gui_;
    const bool available_;
    std::atomic<bool> visible_;
};

// The engine goes on while the box is open; an error meanwhile is in the log file only, so an
// unattended program never piles boxes up.
class GuiErrors : public platform::ErrorDisplay {
public:
    GuiErrors(std::shared_ptr<platform::ErrorDisplay> inner, GuiBox gui) : inner_(std::move(inner)), gui_(gui) {}
    void showError(const QString& text) override {
        if (open_->exchange(true)) return;
        onGui(gui_, [e = inner_, open = open_, text] {
            e->showError(text);
            open->store(false);
        });
    }

private:
    std::shared_ptr<platform::ErrorDisplay> inner_;
    GuiBox gui_;
    std::shared_ptr<std::atomic<bool>> open_ = std::make_shared<std::atomic<bool>>(false);
};

// A question whose answer the engine's flow needs: asked on the window's thread, the engine
// waiting for it.
template <typename T, typename F>
T askOnGui(GuiBox gui, F ask) {
    if (QThread::currentThread() == gui->thread()) return ask();
    std::mutex m;
    std::condition_variable answered;
    std::optional<T> answer;
    gui->post([&] {
        T a = ask();
        const std::lock_guard<std::mutex> lock(m);
        answer = std::move(a);
        answered.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    answered.wait(lock, [&] { return answer.has_value(); });
    return *answer;
}

// The restart question of "DESLIGAR".
class GuiMessageBox : public platform::MessageBox {
public:
    GuiMessageBox(std::shared_ptr<platform::MessageBox> inner, GuiBox gui) : inner_(std::move(inner)), gui_(gui) {}
    bool askYesNo(const QString& title, const QString& text) override {
        return askOnGui<bool>(gui_, [&] { return inner_->askYesNo(title, text); });
    }

private:
    std::shared_ptr<platform::MessageBox> inner_;
    GuiBox gui_;
};

// Where "Gerar diagnóstico…" writes the archive: the save dialog is the window's.
class GuiFilePicker : public platform::FilePicker {
public:
    GuiFilePicker(std::shared_ptr<platform::FilePicker> inner, GuiBox gui) : inner_(std::move(inner)), gui_(gui) {}
    QString saveFileName(const QString& title, const QString& suggested, const QString& filter) override {
        return askOnGui<QString>(gui_, [&] { return inner_->saveFileName(title, suggested, filter); });
    }

private:
    std::shared_ptr<platform::FilePicker> inner_;
    GuiBox gui_;
};

}  // namespace

platform::Platform Engine::withGuiServices(platform::Platform platform, QObject* guiObject) {
    // On the window's thread, for as long as `guiObject` (the application) lives.
    auto* gui = new Mailbox(guiObject);
    platform.tray = std::make_shared<GuiTray>(platform.tray, gui);
    platform.errors = std::make_shared<GuiErrors>(platform.errors, gui);
    platform.messageBox = std::make_shared<GuiMessageBox>(platform.messageBox, gui);
    if (platform.filePicker) platform.filePicker = std::make_shared<GuiFilePicker>(platform.filePicker, gui);
    return platform;
}

}  // namespace velorix::shell
