// Scene and template files (assets/scenes/NAME.scene, assets/prefabs/NAME.prefab).
//
// One statement per line; indentation nests objects; '#' starts a comment line.
//
//   object NAME [prefab=P] [tag=T] [pos=X,Y[,Z]] [rot=Z | X,Y,Z] [scale=S | X,Y[,Z]] [shown=false] [keep=true]
//     component TYPE [field=value ...]
//       field=value ...            more fields for the statement above
//     set PATH [TYPE.field=value | prop=value ...]
//     object CHILD ...
//
// Values holding spaces are quoted: text="Tap to start". A reference field names
// an object by name or "/"-path: first inside the same template instance, then
// in the whole scene. `prefab=P` copies assets/prefabs/P.prefab (one root
// object) in place of the object; `set PATH` then overrides inside the copy
// (PATH "." is the copy's root).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kb {

struct FieldSpec {
    std::string name;
    std::string value;
    int line;
    std::string file;  // where it was written, when not the file of its object (a prefab's own values)
};

struct ComponentSpec {
    std::string type;
    std::vector<FieldSpec> fields;  // a name comes at most once from one statement
    int line;
    std::string file;  // as FieldSpec::file
};

// An override inside a template copy.
struct SetSpec {
    std::string path;
    std::vector<FieldSpec> fields;  // "TYPE.field" or an object property
    int line;
};

struct ObjectSpec {
    std::string name;
    std::string prefab;
    std::vector<FieldSpec> props;  // tag, pos, rot, scale, shown, keep
    std::vector<ComponentSpec> components;
    std::vector<SetSpec> sets;
    std::vector<ObjectSpec> children;
    std::string file;  // where it was read, for errors
    int line = 0;
};

// How deep objects may nest, counting through prefab copies: far beyond any
// real scene, well short of what would exhaust the stack.
inline constexpr int kMaxObjectDepth = 64;

struct SceneSpec {
    std::string file;
    std::vector<ObjectSpec> roots;
};

// Parses scene text; throws AssetError "FILE:LINE: message" on bad syntax.
SceneSpec parseSceneText(const std::string& text, const std::string& file);
// Reads and parses a file; throws AssetError when it is missing or bad.
SceneSpec parseSceneFile(const std::string& path);

}  // namespace kb
