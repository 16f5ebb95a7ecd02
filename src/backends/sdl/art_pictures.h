// Pictures made at run time, drawn through the art like its own sprites. A downloaded picture is
// checked on the game thread (bytes, header, sides, a PNG's chunks: cheap) and decoded on a worker
// thread of its own, so a picture that is slow to decode never holds a frame; the texture is made
// on the game thread when the game polls. The browser build has no threads and decodes at once.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "backends/sdl/sprite_art.h"
#include "platform/services.h"

namespace hs::sdl {

class ArtPictures : public Pictures {
public:
    explicit ArtPictures(SpriteArt& art) : art_(art) {}
    ~ArtPictures() override;
    ArtPictures(const ArtPictures&) = delete;
    ArtPictures& operator=(const ArtPictures&) = delete;

    bool add(std::string_view name, const std::vector<uint8_t>& bytes, const PictureLimits& limits,
             std::string* error) override {
        return art_.add_picture(name, bytes, limits.max_bytes, limits.max_side, error);
    }
    int start_add(std::string_view name, std::vector<uint8_t> bytes, const PictureLimits& limits) override;
    PictureState poll(int job, std::string* error) override;
    void cancel(int job) override;

private:
    struct Job {
        std::string name;
        std::vector<uint8_t> bytes;
        PictureLimits limits;
        SDL_Surface* surface = nullptr;  // once decoded
        std::string error;
        bool done = false;
        bool cancelled = false;
    };
    void run();

    SpriteArt& art_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_map<int, Job> jobs_;  // guarded by mutex_; the worker takes one at a time
    std::deque<int> queue_;
    int last_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace hs::sdl
