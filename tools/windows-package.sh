#!/usr/bin/env bash
# Packs the Windows client for the members, from the tree `cmake --install` lays out for
# the Windows build (bin\taolin.exe with its DLLs, share\taolinshe\client.ini, ...):
#   <build>/TaoLinShe-<version>-setup.exe     the installer (packaging/windows/taolinshe.nsi)
#   <build>/TaoLinShe-<version>-portable.zip  the folder TaoLinShe\ with the contents of bin\
#                                             and client.ini beside taolin.exe: a folder
#                                             that is its own run folder
# tools/windows.sh runs it; docs/windows.md tells what the installer does.
#   tools/windows-package.sh BUILD_DIR INSTALL_TREE
# The version is the project's, from BUILD_DIR's CMake cache. Prints the paths of the
# installer and of the zip, one a line.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
tree=$(realpath "$2")
for needed in bin/taolin.exe share/taolinshe/client.ini; do
  [ -f "$tree/$needed" ] || { echo "$tree has no $needed: not an install tree of the client" >&2; exit 1; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }
setup=$build/TaoLinShe-$version-setup.exe
portable=$build/TaoLinShe-$version-portable.zip

# Made beside the results, so that each comes into place whole, by a rename.
work=$(mktemp -d "$build/package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A text as makensis takes it literally: $ doubled.
nsis_literal() { printf '%s' "${1//\$/\$\$}"; }
# A path of the tree (relative, empty for the top) inside the installation folder.
nsis_path() { printf '$INSTDIR%s' "$(nsis_literal "${1:+\\${1//\//\\}}")"; }

# The install tree as the installer's two lists (see taolinshe.nsi).
(
  cd "$tree"
  echo '!macro InstallFiles'
  while IFS= read -r folder; do
    files=$(find "./$folder" -mindepth 1 -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort)
    [ -n "$files" ] || continue
    echo "  SetOutPath \"$(nsis_path "$folder")\""
    while IFS= read -r file; do
      echo "  File \"$(nsis_literal "$tree/${folder:+$folder/}$file")\""
    done <<< "$files"
  done < <(find . -type d -printf '%P\n' | LC_ALL=C sort)
  echo '!macroend'
  echo '!macro RemoveFiles'
  find . -type f -printf '%P\n' | LC_ALL=C sort | while IFS= read -r file; do
    echo "  Delete \"$(nsis_path "$file")\""
  done
  # Deepest first, so that each folder is empty when its turn comes.
  find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r | while IFS= read -r folder; do
    echo "  RMDir \"$(nsis_path "$folder")\""
  done
  echo '!macroend'
) > "$work/files.nsh"

# Four numbers for the file's version resource: 0.1 -> 0.1.0.0
IFS=. read -r -a parts <<< "$version"
while [ ${#parts[@]} -lt 4 ]; do parts+=(0); done
version_4=$(IFS=.; echo "${parts[*]:0:4}")

# The picture beside the first and the last page: the icon on the splash picture's blues,
# as the installer's pages want it (164 x 314, 24-bit BMP).
convert -size 164x314 gradient:'#16324f-#3d7ea6' "$source_dir/packaging/icons/taolinshe-128.png" \
        -gravity north -geometry +0+48 -composite -type TrueColor "BMP3:$work/side.bmp"

size_kb=$(du -sk --apparent-size "$tree" | cut -f1)
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION_4="$version_4" -DFILES="$work/files.nsh" \
         -DSIZE_KB="$size_kb" -DICON="$source_dir/packaging/icons/taolinshe.ico" -DSIDE_PICTURE="$work/side.bmp" \
         -DOUT_FILE="$work/${setup##*/}" \
         "$source_dir/packaging/windows/taolinshe.nsi"
mv "$work/${setup##*/}" "$setup"

mkdir "$work/TaoLinShe"
cp -r "$tree/bin/." "$work/TaoLinShe/"
cp "$tree/share/taolinshe/client.ini" "$work/TaoLinShe/"
(cd "$work" && zip -q -r -X -9 portable.zip TaoLinShe)
mv "$work/portable.zip" "$portable"
echo "$setup"
echo "$portable"
