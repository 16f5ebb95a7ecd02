/*
 * Brings scenes from the content folder into the engine: at once, at the next apply_pending(), in
 * slices through job_, or merely staged for the caller. Routes that read a scene file first run
 * load_templates(), which does its work once, and then drive a SceneReader. The live scene is
 * replaced in switch_to() alone, after the new one has been read without error. At most one of
 * pending_ and job_ is set, because an accepted request replaces the earlier one. Errors pass
 * through report(), whose last_error_ is read back by callers that got just a null reader.
 */
#include "platform/scenes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/contact_layers.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/pool.h"
#include "platform/content_file.h"
#include "platform/scene_reader.h"

namespace hs {

namespace fs = std::filesystem;

namespace {

// A scene or template file, within the size limit of data files; why says what went wrong.
bool read_file(const std::string& path, std::string& out, std::string& why) {
    return read_content_file(path, kMaxDataFileBytes, out, &why);
}

// Sizes are compared first because std::equal reads as many characters from b as a has. The casts
// are needed since tolower() is undefined for negative char values.
bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The highest progress a load that is not yet complete reports: kBuilt itself means "built".
constexpr float kBuilt = AsyncLoad::kBuilt;
const float kBelowBuilt = std::nextafter(kBuilt, 0.0f);

}  // namespace

// State of the one asynchronous load in progress. load points into loads_, which owns it;
// load_async() drops finished or failed entries alone, so the pointer holds for as long as the job
// does.
struct Scenes::Job {
    AsyncLoad* load = nullptr;
    std::string name;                     // the scene file's own spelling
    std::unique_ptr<SceneReader> reader;  // made on the first slice
    bool warmed = false;                  // warm_up said the scene's art is ready
    int warm_frames = 0;
};

Scenes::Scenes(Engine& engine) : engine_(engine), folder_(engine.config().content_dir) {}

// Defined here, where Job is complete, because destroying job_ needs the full type.
Scenes::~Scenes() = default;

// Affects files read from now on. Templates are read once, so the folder must be set before the
// first load for its templates to count.
void Scenes::set_folder(std::string content_dir) { folder_ = std::move(content_dir); }

void Scenes::report(const std::string& error) {
    last_error_ = error;
    ++error_count_;
    HS_ERROR("%s", error.c_str());
}

// How messages name a file: from the content folder's own name, "content/scenes/Main.json".
std::string Scenes::display(std::string_view sub, std::string_view name) const {
    fs::path base(folder_);
    std::string top = base.filename().string();
    // A folder written with a trailing slash has an empty file name: "data/content/" gives "", and
    // its parent path "data/content" then gives "content".
    if (top.empty()) top = base.parent_path().filename().string();
    if (sub.empty()) return top + "/" + std::string(name) + ".json";
    return top + "/" + std::string(sub) + "/" + std::string(name) + ".json";
}

std::string Scenes::file_of(std::string_view sub, std::string_view name) const {
    return (fs::path(folder_) / sub / (std::string(name) + ".json")).string();
}

// A missing or unreadable folder gives an empty or shorter list, not an error.
std::vector<std::string> Scenes::list(std::string_view sub) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder_) / sub, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json" && it->is_regular_file(ec))
            out.push_back(it->path().stem().string());
    // Directory order is unspecified; sorting keeps the order of template registration and the
    // loose match in resolve() the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Scenes::names() const { return list("scenes"); }

// Returns the file's own spelling, or an empty string if there is no match. Exact matches are
// tried over the whole list first, so with both "Main" and "main" present each is reachable;
// "MAIN" gets whichever sorts first.
std::string Scenes::resolve(std::string_view name) const {
    std::vector<std::string> all = names();
    for (auto& n : all)
        if (n == name) return n;
    for (auto& n : all)
        if (same_letters(n, name)) return n;
    return {};
}

std::unique_ptr<SceneReader> Scenes::make_reader(std::string file, bool scene) {
    auto reader = std::make_unique<SceneReader>(
        engine_, std::move(file), scene ? SceneReader::Kind::Scene : SceneReader::Kind::Template);
    reader->set_prototype_source([this](std::string_view name, std::string& why) -> const SceneObject* {
        const Template* t = engine_.pool().find(name);
        if (!t || !t->prototype) {
            why = "no template named '" + std::string(name) + "'";
            return nullptr;
        }
        if (failed_templates_.find(name) != failed_templates_.end()) {
            why = "template '" + std::string(name) + "' did not load";
            return nullptr;
        }
        return t->prototype;
    });
    return reader;
}

// Works in phases: the layer matrix, registering names, parsing, then building. A bad file is
// reported and makes the result false, but the remaining files are still processed. Later calls
// return the first result without reading again.
bool Scenes::load_templates() {
    if (templates_read_) return templates_ok_;
    templates_read_ = true;
    // The layer matrix first: every scene shares it, and it names the layers in a fixed order.
    if (std::string text, path = (fs::path(folder_) / "contact_layers.json").string(); fs::exists(path)) {
        std::string error;
        // A matrix file that does not exist is passed over without an error; one that exists must
        // read correctly.
        if (!read_file(path, text, error) || !read_contact_layers(engine_.contacts(), text, &error)) {
            report(display("", "contact_layers") + ": " + error);
            templates_ok_ = false;
        }
    }
    // Building marks an entry on the current chain of nested builds, which is how a cycle is
    // noticed.
    struct Entry {
        std::string name;
        std::unique_ptr<SceneReader> reader;
        Template* tmpl = nullptr;
        enum { Waiting, Building, Done, Failed } state = Waiting;
    };
    // build() holds references to entries across its recursion, so nothing may be added after the
    // registration loop.
    std::vector<Entry> entries;
    auto give_up = [&](Entry& e, std::string error) {
        report(error);
        templates_ok_ = false;
        e.state = Entry::Failed;
        e.reader.reset();
        // An empty stand-in, so that a spawn of a broken template never crashes.
        e.tmpl->prototype = &engine_.create(e.name, nullptr, Engine::Mode::Prototype);
        failed_templates_.insert(e.name);
    };
    // Register every template first, so that names resolve whatever the order of files.
    for (const std::string& name : list("templates")) {
        std::string file = display("templates", name);
        // The template already in the pool wins and the file is skipped.
        if (engine_.pool().find(name)) {
            report(file + ": a template named '" + name + "' already exists");
            templates_ok_ = false;
            continue;
        }
        Entry& e = entries.emplace_back();
        e.name = name;
        e.tmpl = &engine_.pool().add_template(name, file);
        e.reader = make_reader(file, false);
    }
    // Parse failures are settled before any build, so an instance of such a template finds it
    // Failed and not Waiting.
    for (Entry& e : entries) {
        std::string text, why;
        if (!read_file(file_of("templates", e.name), text, why))
            give_up(e, e.tmpl->file + ": " + why);
        else if (!e.reader->parse(text))
            give_up(e, e.reader->error());
    }
    // Builds one template, first building any template it holds an instance of.
    std::function<bool(Entry&)> build = [&](Entry& e) -> bool {
        // If A holds B, build(A) is suspended inside create() while build(B) runs to its end. If B
        // also holds A, it finds A still Building and fails as containing itself, and A then fails
        // because B did not load.
        if (e.state != Entry::Waiting) return e.state == Entry::Done;
        e.state = Entry::Building;
        // Captures locals of this function by reference. That works because each way out of a
        // build resets the reader before the function returns.
        e.reader->set_prototype_source([&](std::string_view name, std::string& why) -> const SceneObject* {
            auto it = std::find_if(entries.begin(), entries.end(), [&](Entry& x) { return x.name == name; });
            if (it == entries.end()) {
                const Template* t = engine_.pool().find(name);  // one registered by code
                if (!t || !t->prototype) why = "no template named '" + std::string(name) + "'";
                return t ? t->prototype : nullptr;
            }
            if (it->state == Entry::Building)
                why = "template '" + std::string(name) + "' contains itself";
            else if (!build(*it))
                why = "template '" + std::string(name) + "' did not load";
            // Relies on why being empty on entry, as make_object() passes it.
            return why.empty() ? it->tmpl->prototype : nullptr;
        });
        if (!e.reader->create() || !e.reader->read_fields()) {
            give_up(e, e.reader->error());
            return false;
        }
        // A template document seeds a single top entry, so there is exactly one root.
        e.tmpl->prototype = e.reader->release().front();
        e.reader.reset();
        e.state = Entry::Done;
        return true;
    };
    for (Entry& e : entries) build(e);
    return templates_ok_;
}

// Reads a whole scene in one go and leaves the live one untouched. Null means the reason has
// already been reported.
std::unique_ptr<SceneReader> Scenes::read_scene(const std::string& name) {
    load_templates();
    auto reader = make_reader(display("scenes", name), true);
    std::string text, why;
    if (!read_file(file_of("scenes", name), text, why)) {
        report(reader->file() + ": " + why);
        return nullptr;
    }
    if (!reader->build(text)) {
        report(reader->error());
        return nullptr;
    }
    return reader;
}

// The roots are released first, so that the reader no longer destroys them. The old scene is
// cleared before the new one goes live, and current_ is set before before_activation and the
// activation, so code run by them sees the new name.
void Scenes::switch_to(SceneReader& reader, const std::string& name) {
    std::vector<SceneObject*> roots = reader.release();
    engine_.clear_scene();
    engine_.pool().forget_scene_copies();
    current_ = name;
    if (before_activation) before_activation(name);
    engine_.activate_staged(roots);
}

// Any running job or pending request is dropped only after the new scene has been read; on failure
// they and the live scene stay as they were.
bool Scenes::load_now(std::string_view name, std::string* error) {
    std::string scene = resolve(name);
    std::unique_ptr<SceneReader> reader;
    if (scene.empty())
        report("no scene named '" + std::string(name) + "' in " + display("scenes", "*"));
    else
        reader = read_scene(scene);
    if (!reader) {
        if (error) *error = last_error_;
        return false;
    }
    cancel_job("scene '" + scene + "' was loaded directly");
    pending_.clear();
    switch_to(*reader, scene);
    return true;
}

// Just notes the name, and apply_pending() does the load. Of several calls before that, the last
// one that resolves wins.
void Scenes::load(std::string_view name) {
    std::string scene = resolve(name);
    if (scene.empty()) {
        report("no scene named '" + std::string(name) + "' in " + display("scenes", "*"));
        return;
    }
    cancel_job("scene '" + scene + "' was asked for");
    pending_ = scene;
}

// Old entries are erased before the running job is cancelled, so the holder of a load cancelled
// here can still read its error until the next call. References to loads that had ended earlier
// become invalid.
AsyncLoad& Scenes::load_async(std::string_view name) {
    // Loads that finished before this call are no longer anybody's business.
    std::erase_if(loads_, [](auto& l) { return l->done_ || l->failed_; });
    std::string scene = resolve(name);
    if (!scene.empty()) cancel_job("scene '" + scene + "' was asked for");
    AsyncLoad& load = *loads_.emplace_back(std::make_unique<AsyncLoad>());
    load.scene_ = scene.empty() ? std::string(name) : scene;
    // An unknown name still returns a load, already failed, and leaves a running job alone.
    if (scene.empty()) {
        load.failed_ = true;
        load.error_ = "no scene named '" + std::string(name) + "' in " + display("scenes", "*");
        report(load.error_);
        return load;
    }
    pending_.clear();
    job_ = std::make_unique<Job>();
    job_->load = &load;
    job_->name = scene;
    return load;
}

// Destroys the job, so advance() must return straight after calling this, without touching its job
// reference.
void Scenes::fail_job(std::string error) {
    job_->load->failed_ = true;
    job_->load->error_ = error;
    report(error);
    job_.reset();  // the reader destroys what it built
}

// Logged as a warning instead of going through report(), so last_error_ and the error count do not
// change. Does nothing when no job is running.
void Scenes::cancel_job(const std::string& why) {
    if (!job_) return;
    job_->load->failed_ = true;
    job_->load->error_ = "load of '" + job_->name + "' cancelled: " + why;
    HS_WARN("%s", job_->load->error_.c_str());
    job_.reset();
}

// One slice of an asynchronous load: read and parse first, then objects, then fields, then
// wait for activation.
void Scenes::advance(Job& job) {
    // One call takes one of these branches. The first slice also reads all templates if no one has
    // yet, and that part is not divided.
    if (!job.reader) {
        load_templates();
        job.reader = make_reader(display("scenes", job.name), true);
        std::string text, why;
        if (!read_file(file_of("scenes", job.name), text, why))
            return fail_job(job.reader->file() + ": " + why);
        if (!job.reader->parse(text)) return fail_job(job.reader->error());
    } else if (!job.reader->created_all()) {
        if (!job.reader->create(per_frame_)) return fail_job(job.reader->error());
    } else if (!job.reader->finished()) {
        if (!job.reader->read_fields(per_frame_)) return fail_job(job.reader->error());
    }
    SceneReader& r = *job.reader;
    if (r.expanding()) return;  // the bar moves once the objects are counted
    if (!r.finished()) {
        // One unit for parsing and two for each entry, made and read. With 10 entries the total is
        // 21; when all are made and none read, done is 11, about 0.52 of kBuilt.
        double total = 1.0 + 2.0 * static_cast<double>(r.object_count());
        double done = 1.0 + static_cast<double>(r.created_count() + r.read_count());
        // Rounding to float could reach kBuilt early, so the value is capped just below it.
        job.load->progress_ = std::min(static_cast<float>(kBuilt * done / total), kBelowBuilt);
        return;
    }
    job.load->progress_ = kBuilt;
    if (warm_up && !job.warmed) {
        // Asked once per call until it says yes. The frame count bounds the wait, so art that
        // never gets ready cannot hold the load up for good.
        job.warmed = warm_up(r.roots()) || ++job.warm_frames >= kMaxWarmFrames;
        if (!job.warmed) return;
    }
    // The finished reader stays in the job, and later calls fall through the branches above to
    // this test again.
    if (!job.load->allow_activation) return;
    AsyncLoad* load = job.load;
    std::string name = job.name;
    // Everything needed is moved out before job_ is reset, since job refers to the object that
    // dies there. job_ must be empty before switch_to(), because hooks of the new scene may start
    // another load.
    std::unique_ptr<SceneReader> reader = std::move(job.reader);
    job_.reset();
    load->progress_ = 1;  // done as the new scene's hooks run
    load->done_ = true;
    switch_to(*reader, name);
}

// A pending name goes before a job's slice.
void Scenes::apply_pending() {
    if (!pending_.empty()) {
        // Taken out before loading, so a load() made by the new scene's hooks is kept for the next
        // call. A name that fails to load is not tried again.
        std::string name = std::move(pending_);
        pending_.clear();
        load_now(name);
        return;
    }
    if (job_) advance(*job_);
}

// The caller owns the staged roots and must activate or destroy them. The current scene, pending_
// and job_ are not touched. An unknown name is returned in error without being reported.
StagedScene Scenes::stage(std::string_view name) {
    StagedScene out;
    const std::string scene = resolve(name);
    if (scene.empty()) {
        out.error = "no scene named '" + std::string(name) + "'";
        return out;
    }
    std::unique_ptr<SceneReader> reader = read_scene(scene);
    if (!reader) {
        out.error = last_error_;
        return out;
    }
    out.roots = reader->release();
    return out;
}

// Does not read the templates itself, so instances in the text need templates that are already
// loaded or registered by code. file just names the source in messages.
StagedScene Scenes::read_text(std::string_view text, std::string_view file) {
    StagedScene out;
    auto reader = make_reader(std::string(file), true);
    if (reader->build(text)) {
        out.roots = reader->release();
    } else {
        out.error = reader->error();
        report(out.error);
    }
    return out;
}

}  // namespace hs
