#!/usr/bin/env bash
# The Debian package as a user meets it, made from a build folder: its file name, the libraries it
# depends on (the Qt libraries the program links among them), where it puts the shader library, that
# it carries no file-type or menu database of its own, and that without dpkg-shlibdeps no package is
# made at all; what `cmake --install` does to the desktop's databases, and that scripts/uninstall.sh
# leaves nothing of it behind. Arguments: the cpack command and the build folder.
set -uo pipefail
cpack=$(command -v "$1")
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out/made" >"$out/log" 2>&1; then
  cat "$out/log"
  fail "cpack -G DEB"
  exit 1
fi
package="$out/made/vantorel_1.0.0_$(dpkg --print-architecture).deb"
[ -f "$package" ] || { ls "$out/made"; fail "no package named the Debian way"; exit 1; }

depends=$(dpkg-deb --field "$package" Depends)
names=$(sed 's/, /\n/g' <<<"$depends" | awk '{ print $1 }')
# The libraries the program links, by their Debian package names, and what is named by hand.
for name in libqt6core6 libqt6gui6 libqt6widgets6 libqt6opengl6 libqt6openglwidgets6 libstdc++6 libc6 \
  libqt6svg6 shared-mime-info hicolor-icon-theme fonts-inter; do
  grep -qxF -- "$name" <<<"$names" || fail "Depends lacks $name: $depends"
done

contents=$(dpkg-deb --contents "$package" | awk '{ print $NF }')
for file in ./usr/bin/vantorel ./usr/share/vantorel/Vantorel.glsl ./usr/share/applications/vantorel.desktop \
  ./usr/share/mime/packages/vantorel.xml ./usr/share/icons/hicolor/scalable/apps/vantorel.svg \
  ./usr/share/icons/hicolor/scalable/mimetypes/application-x-vantorel.svg; do
  grep -qx -- "$file" <<<"$contents" || fail "the package lacks $file"
done
for file in ./usr/bin/Vantorel.glsl ./usr/share/mime/mime.cache ./usr/share/applications/mimeinfo.cache; do
  if grep -qx -- "$file" <<<"$contents"; then fail "the package carries $file"; fi
done

# Without dpkg-shlibdeps on the PATH: a refusal that says what to install, and no package.
mkdir -p "$out/bare"
if PATH="$out/bare" "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out/refused" >"$out/log" 2>&1; then
  fail "a package was made without dpkg-shlibdeps"
fi
grep -q "dpkg-dev" "$out/log" || { cat "$out/log"; fail "the refusal does not name dpkg-dev"; }
if compgen -G "$out/refused/*.deb" >/dev/null; then fail "a package was left behind by the refused run"; fi

# An install into the live system updates the file-type and menu databases of the prefix; a staging
# install (DESTDIR) leaves them to whoever installs the staged files.
cmake=$(dirname "$cpack")/cmake
"$cmake" --install "$build" --prefix "$out/live" >"$out/log" 2>&1 || { cat "$out/log"; fail "cmake --install"; }
grep -q "^application/x-vantorel:\*\.vantorel$" "$out/live/share/mime/globs" 2>/dev/null ||
  fail "the live install's file-type database does not know *.vantorel"
grep -q "^application/x-vantorel=vantorel.desktop;$" "$out/live/share/applications/mimeinfo.cache" 2>/dev/null ||
  fail "the live install's menu database does not know vantorel.desktop"
[ -f "$out/live/share/vantorel/Vantorel.glsl" ] || fail "the live install has no share/vantorel/Vantorel.glsl"
icon=$(sed -n 's|.*<icon name="\([^"]*\)"/>.*|\1|p' "$out/live/share/mime/packages/vantorel.xml")
[ -f "$out/live/share/icons/hicolor/scalable/mimetypes/$icon.svg" ] ||
  fail "the file type names the icon '$icon', which the install does not put in place"

# The uninstall, into a prefix of its own (the install made it) and into one that holds another
# program's file type and menu entry, which stay and stay known.
uninstall=$(dirname "$0")/uninstall.sh
bash "$uninstall" "$build" >"$out/log" 2>&1 || { cat "$out/log"; fail "uninstall.sh"; }
if [ -e "$out/live" ]; then
  fail "the uninstall left behind: $(find "$out/live" | sed "s|^$out/live||" | tr '\n' ' ')"
fi
shared="$out/shared/share"
mkdir -p "$shared/mime/packages" "$shared/applications"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
  '<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">' \
  '<mime-type type="application/x-other"><glob pattern="*.other"/></mime-type></mime-info>' \
  >"$shared/mime/packages/other.xml"
printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Other' 'Exec=other %F' 'MimeType=application/x-other;' \
  >"$shared/applications/other.desktop"
update-mime-database "$shared/mime" 2>/dev/null && update-desktop-database "$shared/applications"
before=$(cd "$out/shared" && find . | sort)
"$cmake" --install "$build" --prefix "$out/shared" >"$out/log" 2>&1 || { cat "$out/log"; fail "cmake --install"; }
bash "$uninstall" "$build" >"$out/log" 2>&1 || { cat "$out/log"; fail "uninstall.sh"; }
after=$(cd "$out/shared" && find . | sort)
[ "$before" = "$after" ] || fail "the uninstall changed the shared prefix: $(diff <(echo "$before") <(echo "$after"))"
grep -q "^application/x-other:\*\.other$" "$shared/mime/globs" || fail "the other file type is gone"
if grep -q "vantorel" "$shared/mime/globs" "$shared/applications/mimeinfo.cache"; then
  fail "the databases still know the program after the uninstall"
fi
grep -q "^application/x-other=other.desktop;$" "$shared/applications/mimeinfo.cache" || fail "the other menu entry is gone"
DESTDIR="$out/staged" "$cmake" --install "$build" --prefix /usr >"$out/log" 2>&1 || { cat "$out/log"; fail "staged install"; }
if [ -e "$out/staged/usr/share/mime/mime.cache" ] || [ -e "$out/staged/usr/share/applications/mimeinfo.cache" ]; then
  fail "a staged install made databases of its own"
fi

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "the package names its libraries: $depends"
