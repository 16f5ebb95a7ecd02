// Leaderboards on the desktop: local boards in one JSON file of the data folder, the best
// score per board id, {"boards": {"<board id>": <best score>, ...}}. Sign-in is simulated:
// not signed in until sign_in(), which succeeds at once. While signed out, submissions are
// refused, as the online service would. A file that cannot be read as boards is set aside
// (".damaged"), reported, and the boards start fresh.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/desktop/overlay.h"
#include "backends/desktop/global_boards.h"
#include "backends/desktop/service_log.h"
#include "platform/engine.h"
#include "platform/services.h"

namespace hs::desktop {

inline constexpr double kBoardsSeconds = 5.0;
inline constexpr double kNoticeSeconds = 4.0;

class LocalLeaderboards : public Leaderboards {
public:
    using Boards = std::map<std::string, long, std::less<>>;

    LocalLeaderboards(std::shared_ptr<Overlay> overlay, std::string path, std::string log_path)
        : overlay_(std::move(overlay)), path_(std::move(path)), log_("leaderboards", std::move(log_path)) {
        // Runs once path_ and log_ are ready, as a damaged file is reported through the log.
        load();
    }

    // Boards the game has, listed on the boards screen under these titles (by the keys of their
    // texts) even before any score reached them.
    void name_boards(std::vector<std::pair<std::string, std::string>> id_title_keys) {
        titles_ = std::move(id_title_keys);
    }

    // The global boards' client, when a score server may be used: the boards card then shows
    // the player's global ranks, and opening it asks for a round of sending.
    void use_global_boards(std::unique_ptr<GlobalBoards> global) { scores_ = std::move(global); }
    GlobalBoards* global_boards() { return scores_.get(); }
    void tick(double now) {
        if (scores_) scores_->tick(now);
    }

    bool signed_in() override { return signed_in_; }

    void sign_in() override {
        if (signed_in_) {
            log_.info("sign-in asked while signed in");
            return;
        }
        signed_in_ = true;
        log_.info("signed in (simulated); boards in " + path_);
        const TextTable& texts = overlay_->texts();
        overlay_->notice.show(std::string(texts.get("boards.signed_in")),
                              std::string(texts.get("boards.local")), overlay_->clock.now(), kNoticeSeconds);
    }

    // Only a strictly higher score is kept: with a best of 120, another 120 is turned away and 121
    // replaces it. The first score of a board is kept whatever its value, even 0 or below.
    void submit(std::string_view board_id, long score) override {
        std::string id(board_id);
        if (!signed_in_) {
            log_.error("score " + std::to_string(score) + " for \"" + id + "\" refused: not signed in");
            return;
        }
        if (id.empty()) {
            log_.error("score " + std::to_string(score) + " refused: no board id");
            return;
        }
        auto it = boards_.find(id);
        if (it != boards_.end() && it->second >= score) {
            log_.info("score " + std::to_string(score) + " for \"" + id + "\" kept out by the best " +
                      std::to_string(it->second));
            return;
        }
        boards_[id] = score;
        log_.info("score " + std::to_string(score) + " for \"" + id + "\": a new best");
        // A failed save is only logged; the new best stays in memory and goes out with the next
        // save.
        save();
    }

    void show_boards() override {
        if (!signed_in_) {
            log_.error("boards asked for while signed out");
            return;
        }
        const TextTable& texts = overlay_->texts();
        overlay_->board_lines.clear();
        const bool global = scores_ && scores_->active();
        for (auto& [id, title_key] : titles_) {
            auto it = boards_.find(id);
            std::string line(texts.get(title_key));
            line += "   " + (it == boards_.end() ? "-" : std::to_string(it->second));
            if (auto r = global ? scores_->rank(id) : std::nullopt)
                line += "   " + texts.format("boards.global_rank", {{"rank", r->rank}});
            overlay_->board_lines.push_back(std::move(line));
        }
        for (auto& [id, best] : boards_) {
            bool titled = false;
            for (auto& t : titles_) titled = titled || t.first == id;
            if (!titled) overlay_->board_lines.push_back(id + "   " + std::to_string(best));
        }
        if (overlay_->board_lines.empty()) overlay_->board_lines.emplace_back(texts.get("boards.empty"));
        if (global) {
            int waiting = scores_->waiting();
            overlay_->board_lines.push_back(waiting > 0
                                                ? texts.format("boards.global_waiting", {{"count", waiting}})
                                                : std::string(texts.get("boards.global_synced")));
            scores_->sync_soon();
        }
        for (auto& line : overlay_->board_lines) log_.info("board  " + line);
        overlay_->boards.show(std::string(texts.get("boards.title")), "", overlay_->clock.now(),
                              kBoardsSeconds);
    }

    const Boards& boards() const { return boards_; }
    // Empty for a board without a score, which keeps that apart from a best of 0. The map's
    // std::less<> allows the search by string_view without building a string.
    std::optional<long> best(std::string_view board_id) const {
        auto it = boards_.find(board_id);
        return it == boards_.end() ? std::nullopt : std::optional<long>(it->second);
    }
    const std::string& path() const { return path_; }

private:
    void load() {
        namespace fs = std::filesystem;
        std::error_code ec;
        // With ec given, a path that cannot be examined counts as no file instead of throwing.
        if (path_.empty() || !fs::exists(path_, ec)) return;
        std::ifstream in(path_, std::ios::binary);
        // The false turns exceptions off: bad text, or an empty file, comes back as a discarded
        // value.
        nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        std::string problem;
        if (j.is_discarded())
            problem = "not JSON";
        else if (!j.is_object() || !j.contains("boards") || !j["boards"].is_object())
            problem = "no \"boards\" object";
        else
            for (auto& [id, best] : j["boards"].items()) {
                // Judged by the JSON type, so 12 passes while 12.0 and "12" make the whole file
                // count as damaged.
                if (!best.is_number_integer()) {
                    problem = "the score of \"" + id + "\" is not a whole number";
                    break;
                }
                boards_[id] = best.get<long>();
            }
        if (problem.empty()) return;
        // Entries before the bad one are already in: with {"a": 5, "b": "x"}, a was stored before
        // b failed. Clearing drops them, so a file is taken whole or not at all.
        boards_.clear();
        std::string aside = path_ + ".damaged";
        // Closed before the rename, as Windows may refuse to move an open file.
        in.close();
        fs::rename(path_, aside, ec);
        log_.error(path_ + " is damaged (" + problem + "); set aside as " + aside +
                   ", starting fresh boards");
    }

    // Written whole to a temporary file, then moved over the old one: a crash leaves one or
    // the other, never half a file.
    bool save() {
        namespace fs = std::filesystem;
        // Without a path the boards live in memory only.
        if (path_.empty()) return false;
        nlohmann::json boards = nlohmann::json::object();
        for (auto& [id, best] : boards_) boards[id] = best;
        std::error_code ec;
        // A bare file name has an empty parent, and there is no folder to create.
        if (auto parent = fs::path(path_).parent_path(); !parent.empty()) fs::create_directories(parent, ec);
        std::string tmp = path_ + ".tmp";
        {
            // The block ends the stream's life, which flushes and closes the file before it is
            // renamed.
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << nlohmann::json{{"boards", boards}}.dump(2) << '\n';
            if (!out) {
                log_.error("cannot write " + tmp);
                return false;
            }
        }
        // The temporary file sits in the same folder as the old one, so the move does not have to
        // cross file systems.
        fs::rename(tmp, path_, ec);
        if (ec) log_.error("cannot replace " + path_ + ": " + ec.message());
        return !ec;
    }

    std::shared_ptr<Overlay> overlay_;
    std::string path_;
    ServiceLog log_;
    Boards boards_;
    std::vector<std::pair<std::string, std::string>> titles_;
    std::unique_ptr<GlobalBoards> scores_;
    // Not written to the file, so each new object starts signed out; nothing here sets it back to
    // false.
    bool signed_in_ = false;
};

}  // namespace hs::desktop
