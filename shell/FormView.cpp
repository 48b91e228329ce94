#include "shell/FormView.h"

#include "shell/Engine.h"
#include "shell/Principal.h"

#include <QMetaObject>

namespace velorix::shell {

FormView::FormView(TForm1& form, QObject* parent) : QObject(parent), form_(&form), controls_(form) {
    attach(form);
}

FormView::FormView(Engine& engine, QObject* parent) : QObject(parent), engine_(&engine) {
    // Connected on the engine's thread, where the form's signals call these; then the form's
    // controls as they are now.
    engine.postQuiet([this](TForm1& f) {
        attach(f);
        f.changed();
    });
}

void FormView::attach(TForm1& form) {
    // Direct: these run on the form's thread, and only hand over under the lock.
    connect(
        &form, &TForm1::logLine, this,
        [this](const QString& line) {
            const std::lock_guard<std::mutex> lock(mutex_);
            lines_ << line;
        },
        Qt::DirectConnection);
    connect(&form, &TForm1::stateChanged, this, [this, &form] { publish(form); }, Qt::DirectConnection);
    connect(
        &form, &TForm1::windowStateRequested, this,
        [this, &form] {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                windowState_ = true;
            }
            publish(form);
        },
        Qt::DirectConnection);
    connect(
        &form, &TForm1::closeRequested, this,
        [this, &form] {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                close_ = true;
            }
            publish(form);
        },
        Qt::DirectConnection);
}

void FormView::publish(const FormControls& now) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        latest_ = now;
        if (!form_) {
            // One pull waits at a time; it takes whatever is latest when it runs.
            if (pullPosted_) return;
            pullPosted_ = true;
            // By name: what goes over is under the lock, never in the queued call (see Mailbox).
            QMetaObject::invokeMethod(this, "pull", Qt::QueuedConnection);
            return;
        }
    }
    pull();
}

void FormView::pull() {
    FormControls now;
    QStringList lines;
    bool windowState = false, close = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        now = latest_;
        lines.swap(lines_);
        std::swap(windowState, windowState_);
        std::swap(close, close_);
        pullPosted_ = false;
    }
    const bool cleared = now.LogClears != controls_.LogClears;
    controls_ = std::move(now);
    std::erase_if(unapplied_, [this](const auto& e) { return e.first <= controls_.ViewEditsApplied; });
    for (const auto& e : unapplied_) e.second(controls_);
    // After a clear the whole log is drawn again; otherwise its new lines are added.
    if (!cleared) {
        for (const QString& line : lines) emit logLine(line);
    }
    emit stateChanged();
    if (close) emit closeRequested();
    if (windowState) emit windowStateRequested();
}

void FormView::edit(Change change, Action then) {
    change(controls_);
    if (form_) {
        change(*form_);
        if (then) form_->guarded([&] { then(*form_); });
        return;
    }
    const quint64 seq = ++editsSent_;
    unapplied_.emplace_back(seq, change);
    engine_->postQuiet([seq, change, then](TForm1& f) {
        change(f);
        f.ViewEditsApplied = seq;
        if (then) then(f);
        f.changed();
    });
    emit stateChanged();
}

void FormView::click(const QString& what, Action action) {
    if (form_) {
        form_->guarded([&] { action(*form_); });
    } else if (what.isEmpty()) {
        engine_->postQuiet(std::move(action));
    } else {
        engine_->post(what, std::move(action));
    }
}

void FormView::sync() {
    if (form_) {
        form_->guarded([this] { form_->cxBtn_syncClick(); });
    } else {
        engine_->postSync([](TForm1& f) { f.cxBtn_syncClick(); });
    }
}

void FormView::terminate() {
    if (form_) {
        form_->FormClose();
        form_->requestTermination();
    } else {
        emit terminationRequested();
    }
}

}  // namespace velorix::shell
