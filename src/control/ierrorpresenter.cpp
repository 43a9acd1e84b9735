/*
 * Error presenter lookup: returns the presenter installed last. Otherwise it uses a built-in
 * presenter that writes the title and text as one error line to the app log.
 */
#include "ierrorpresenter.h"

#include <atomic>

#include "tarvo_log.h"

namespace {

class LogPresenter : public IErrorPresenter {
public:
    void present(const QString& title, const QString& text) override {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << title.toStdString() << ": " << text.toStdString();
    }
};

LogPresenter logPresenter;
std::atomic<IErrorPresenter*> installed{nullptr};

}  // namespace

IErrorPresenter& IErrorPresenter::instance() {
    IErrorPresenter* presenter = installed.load();
    // Null, before any install or after install(nullptr), falls back to the log presenter.
    return presenter ? *presenter : logPresenter;
}

void IErrorPresenter::install(IErrorPresenter* presenter) { installed.store(presenter); }
