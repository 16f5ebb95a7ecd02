/*
 * Turns downloaded bytes into art by way of numbered jobs. start_add files a job, run decodes it
 * on the worker, and poll or cancel takes it out of jobs_. All of them share jobs_ and queue_
 * under mutex_, which is let go for the decoding itself.
 */
#include "backends/sdl/art_pictures.h"

#include <SDL.h>

#include "platform/picture_header.h"

namespace hs::sdl {

ArtPictures::~ArtPictures() {
    {
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep. A decode already under way is finished before join returns; jobs still
        // queued are dropped, and only then are the leftover surfaces freed.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    for (auto& [id, job] : jobs_)
        if (job.surface) SDL_FreeSurface(job.surface);
}

int ArtPictures::start_add(std::string_view name, std::vector<uint8_t> bytes, const PictureLimits& limits) {
    std::lock_guard lock(mutex_);
    const int id = ++last_;
    Job& job = jobs_[id];
    job.name = std::string(name);
    // What can be refused without decoding is refused here, at once.
    if (!art_.can_take_picture(name, &job.error) ||
        !check_picture(bytes.data(), bytes.size(), limits.max_bytes, limits.max_side, &job.error)) {
        // A refused job still gets an id, so the caller learns the reason from poll like any other
        // failure.
        job.done = true;
        return id;
    }
    job.bytes = std::move(bytes);
    job.limits = limits;
#ifdef __EMSCRIPTEN__
    job.surface = decode_picture(job.bytes, limits.max_bytes, limits.max_side, &job.error);
    job.done = true;
#else
    queue_.push_back(id);
    // The worker starts with the first job that needs it, and waits for mutex_ until this call
    // returns.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
#endif
    return id;
}

void ArtPictures::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        const int id = queue_.front();
        queue_.pop_front();
        auto it = jobs_.find(id);
        if (it == jobs_.end()) continue;
        // Moving the bytes out leaves the job's own vector empty, which is how cancel tells a job
        // being decoded from one still queued.
        std::vector<uint8_t> bytes = std::move(it->second.bytes);
        const PictureLimits limits = it->second.limits;
        lock.unlock();
        std::string error;
        SDL_Surface* s = decode_picture(bytes, limits.max_bytes, limits.max_side, &error);
        lock.lock();
        // Looked up afresh, since other calls may have changed jobs_ while the lock was off.
        it = jobs_.find(id);
        if (it == jobs_.end() || it->second.cancelled) {
            if (s) SDL_FreeSurface(s);
            if (it != jobs_.end()) jobs_.erase(it);
            continue;
        }
        it->second.surface = s;
        it->second.error = std::move(error);
        it->second.done = true;
    }
}

PictureState ArtPictures::poll(int job, std::string* error) {
    std::unique_lock lock(mutex_);
    auto it = jobs_.find(job);
    if (it == jobs_.end()) return PictureState::Failed;
    if (!it->second.done) return PictureState::Pending;
    // A finished job is handed over once: polling the same id again gives Failed and leaves error
    // untouched.
    Job done = std::move(it->second);
    jobs_.erase(it);
    lock.unlock();
    std::string why = std::move(done.error);
    const bool shown = done.surface && art_.add_surface(done.name, done.surface, &why);
    if (!shown && error) *error = why;
    return shown ? PictureState::Done : PictureState::Failed;
}

void ArtPictures::cancel(int job) {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(job);
    if (it == jobs_.end()) return;
    if (!it->second.done && it->second.bytes.empty()) {
        it->second.cancelled = true;  // in the worker's hands: it frees what it decodes
        return;
    }
    std::erase(queue_, job);
    if (it->second.surface) SDL_FreeSurface(it->second.surface);
    jobs_.erase(it);
}

}  // namespace hs::sdl
