#!/bin/sh
# Fails when a folder of the engine includes a folder above it. The engine's
# folders, bottom up; each may include only itself and those before it.
# Usage: check_layers.sh [source-dir]
root=${1:-$(dirname "$0")/..}
order="text system math io scene mesh rendering gui"

rank() {
    i=0
    for f in $order; do
        [ "$f" = "$1" ] && { echo $i; return; }
        i=$((i + 1))
    done
    echo -1
}

status=0
for folder in "$root"/engine_types/*/; do
    name=$(basename "$folder")
    own=$(rank "$name")
    if [ "$own" -lt 0 ]; then
        echo "engine_types/$name: not in the layer order ($order)"
        status=1
        continue
    fi
    # Every include of another engine folder, as file:line:folder.
    hits=$(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"engine_types/[A-Za-z0-9_]+/' "$folder" \
        --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' --include='*.inl' |
        sed -E 's|^([^:]*:[0-9]+):.*engine_types/([A-Za-z0-9_]+)/$|\1 \2|')
    [ -z "$hits" ] && continue
    while read -r where target; do
        other=$(rank "$target")
        if [ "$other" -lt 0 ] || [ "$other" -gt "$own" ]; then
            echo "${where#"$root"/}: engine_types/$name includes engine_types/$target, which is above it"
            status=1
        fi
    done <<HITS
$hits
HITS
done
[ $status -eq 0 ] && echo "engine layers: every include points down ($order)"
exit $status
