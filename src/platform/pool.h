// Object templates and the pool. A template is a prototype object (never shown, never
// ticked) read from content/templates/. spawn() hands out a copy that behaves as fresh:
// the template's field values again and its creation hooks run again; a recycled copy is
// reused when one is free, so steady play allocates nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/registry.h"

namespace hs {

class Engine;
class SceneObject;

struct Template {
    std::string name;
    std::string file;                 // where it was read from, for messages
    SceneObject* prototype = nullptr;
    std::vector<ObjectRef> free;      // recycled copies, newest last
    std::size_t spawned = 0;          // copies ever made
    std::size_t live = 0;             // copies handed out and not recycled
};

class Pool {
public:
    explicit Pool(Engine& engine);
    ~Pool();

    // Registers an empty template under a name (its prototype is filled by the reader).
    Template& add_template(std::string name, std::string file);
    const Template* find(std::string_view name) const;  // names match exactly
    const std::vector<std::unique_ptr<Template>>& templates() const { return templates_; }

    // A fresh copy at a world position (and rotation about z, degrees), shown at the root.
    SceneObject& spawn(const Template& tmpl, Vec3 position, float rotation = 0);
    SceneObject& spawn(TemplateRef tmpl, Vec3 position, float rotation = 0) { return spawn(*tmpl.tmpl, position, rotation); }
    // Hides a copy and returns it; destroys an object the pool did not spawn.
    // Recycling an object that is already back in the pool does nothing.
    void recycle(SceneObject& obj);

    // Makes a copy of any object tree (used for template instances in scene files too).
    SceneObject& clone(const SceneObject& source, SceneObject* parent, int mode);
    // Copies after a scene change are gone: forget them.
    void forget_scene_copies();

private:
    void reset_from(SceneObject& copy, const SceneObject& proto);
    bool same_shape(const SceneObject& a, const SceneObject& b) const;
    void collect_pairs(const SceneObject& proto, SceneObject& copy);
    void remap(SceneObject& copy);
    SceneObject& clone_tree(const SceneObject& src, SceneObject* parent, int mode);

    Engine& engine_;
    std::vector<std::unique_ptr<Template>> templates_;
    std::vector<std::pair<SceneObject*, SceneObject*>> pairs_;  // scratch, reused
};

}  // namespace hs
