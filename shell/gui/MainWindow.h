#pragma once
// The window: draws TForm1's state and forwards the user's clicks and edits to it.

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QMenu;
class QAction;

namespace velorix::shell {

class FormView;
class TForm1;
struct FormControls;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Over the engine's form, through its view.
    explicit MainWindow(FormView& view, QWidget* parent = nullptr);
    // Over a form on this thread, through a view of its own (the widget tests).
    explicit MainWindow(TForm1& form, QWidget* parent = nullptr);
    ~MainWindow() override;
    // The tray menu pmMenu, built here and shown by the tray icon.
    QMenu* pmMenu() const { return pmMenu_; }
    // Redraws every control from the model.
    void refresh();
    // Shows, hides or minimises after the model's Visible and Minimized flags.
    void applyWindowState();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    template <typename W>
    W* bind(W* widget, std::function<void(W*)> pull) {
        pullers_.push_back([widget, pull] { pull(widget); });
        return widget;
    }

    void build();
    const FormControls& model() const;

    std::unique_ptr<FormView> ownView_;
    FormView& view_;
    std::vector<std::function<void()>> pullers_;
    QMenu* pmMenu_ = nullptr;
    QAction* SairdaAplicao1_ = nullptr;
    QObject* title_ = nullptr;
    bool applying_ = false;
    // Per text box, the model's text it shows.
    std::map<QObject*, std::shared_ptr<QString>> memoShown_;
};

}  // namespace velorix::shell
