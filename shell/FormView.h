#pragma once
// What the window draws and where its clicks go. The view keeps its own copy of the form's
// controls on the window's thread: the engine's changes are copied into it (queued, never waited
// for), and the user's edits are shown at once and handed to the form as values, which takes them
// between two jobs: a box ticked during a cycle steers the next cycle, never the running one.

#include "shell/Controls.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace velorix::shell {

class Engine;
class TForm1;

class FormView : public QObject {
    Q_OBJECT
public:
    // Over a form on this thread (the widget tests): edits and clicks reach it at once.
    explicit FormView(TForm1& form, QObject* parent = nullptr);
    // Over the engine's form: edits and clicks are posted to it, its changes come back queued.
    explicit FormView(Engine& engine, QObject* parent = nullptr);

    // The controls as the window shows them.
    const FormControls& controls() const { return controls_; }

    using Change = std::function<void(FormControls&)>;
    using Action = std::function<void(TForm1&)>;
    // The user changed a control: shown now, and taken by the form (then `then` runs on it) after
    // the job running there.
    void edit(Change change, Action then = {});
    // A click: `action` runs on the form after the jobs asked before it. `what` names it while it
    // runs ("Sincronizando"); empty: a quick one, no busy state.
    void click(const QString& what, Action action);
    // "Sincronizar com banco web": one cycle; another click while it still waits adds none.
    void sync();
    // The program ends now: the engine's running job is cancelled by whoever ends it (main), not
    // waited for here.
    void terminate();

signals:
    void stateChanged();
    void logLine(const QString& line);
    void windowStateRequested();
    void closeRequested();
    void terminationRequested();

private:
    void attach(TForm1& form);
    // On the form's thread, after it changed.
    void publish(const FormControls& now);
    // On this thread: the latest copy in, the user's edits not yet taken kept over it.
    Q_INVOKABLE void pull();

    TForm1* form_ = nullptr;   // direct: same thread
    Engine* engine_ = nullptr;
    FormControls controls_;
    quint64 editsSent_ = 0;
    std::vector<std::pair<quint64, Change>> unapplied_;

    std::mutex mutex_;  // what the form's thread hands over
    FormControls latest_;
    QStringList lines_;
    bool pullPosted_ = false;
    bool windowState_ = false;
    bool close_ = false;
};

}  // namespace velorix::shell
