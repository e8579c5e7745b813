#pragma once

// The shape every dialog's test seam shares: while the object lives, an answer function stands in
// for the dialog, and every request it received is recorded. The dialog module passes its own
// setter (which returns the answerer it replaces, restored at the end).

#include <QList>

#include <functional>

namespace dialogs {

template <typename Request, typename Result>
class RecordingAnswerer {
public:
    using Answerer = std::function<Result(const Request &)>;
    using Setter = Answerer (*)(Answerer);

    RecordingAnswerer(Setter set, Answerer answer) : fSet(set)
    {
        fPrevious = fSet([this, answer = std::move(answer)](const Request &request) {
            fRequests.append(request);
            return answer ? answer(request) : Result();
        });
    }
    ~RecordingAnswerer() { fSet(std::move(fPrevious)); }
    RecordingAnswerer(const RecordingAnswerer &) = delete;
    RecordingAnswerer &operator=(const RecordingAnswerer &) = delete;

    const QList<Request> &requests() const { return fRequests; }
    void clear() { fRequests.clear(); }

private:
    Setter fSet;
    QList<Request> fRequests;
    Answerer fPrevious;
};

} // namespace dialogs
