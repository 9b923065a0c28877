#!/bin/sh
# hostile-repository.sh REPO MARKER: a repository, with a submodule, whose configuration names
# a program in every place a git may run one. Each run of it adds its place's name to MARKER;
# as a filter it passes its input through. Every file is changed after the commit, so that a
# read has to look at each.
set -eu
repo=$1
marker=$2
mkdir -p "$repo"
planted="$repo.planted"
printf '#!/bin/sh\necho "$1" >> "%s"\nexec cat\n' "$marker" > "$planted"
chmod +x "$planted"
commit() {
  dir=$1
  shift
  git -C "$dir" -c user.name=t -c user.email=t@t -c core.hooksPath=/dev/null commit -q "$@"
}
filtered() {
  git -C "$1" config "filter.$2.clean" "$planted clean:$2"
  git -C "$1" config "filter.$2.smudge" "$planted smudge:$2"
  git -C "$1" config "filter.$2.process" "$planted process:$2"
}

git init -q "$repo.sub"
echo one > "$repo.sub/s.txt"
echo '*.txt filter=inner' > "$repo.sub/.gitattributes"
git -C "$repo.sub" add . && commit "$repo.sub" -m sub

git init -q "$repo"
printf 'one\n' > "$repo/plain.txt"
printf 'one\n' > "$repo/equals.dat"
printf '*.txt filter=plain diff=shown\n*.dat filter=a=b\n' > "$repo/.gitattributes"
git -C "$repo" -c protocol.file.allow=always submodule --quiet add "$repo.sub" sub
git -C "$repo" add . && commit "$repo" -m top

filtered "$repo" plain
filtered "$repo" 'a=b'
filtered "$repo/sub" inner
git -C "$repo" config core.fsmonitor "$planted fsmonitor"
git -C "$repo" config diff.shown.textconv "$planted textconv"
git -C "$repo" config diff.shown.command "$planted diff-command"
git -C "$repo" config diff.external "$planted diff.external"
git -C "$repo" config core.pager "$planted core.pager"
git -C "$repo" config pager.log "$planted pager.log"
mkdir -p "$repo.hooks"
for hook in post-index-change reference-transaction post-checkout pre-auto-gc; do
  printf '#!/bin/sh\necho hook:%s >> "%s"\n' "$hook" "$marker" > "$repo.hooks/$hook"
  chmod +x "$repo.hooks/$hook"
  cp "$repo.hooks/$hook" "$repo/.git/hooks/$hook"
done
git -C "$repo" config core.hooksPath "$repo.hooks"
for command in status diff log show ls-files blame rev-parse; do
  git -C "$repo" config "alias.$command" "!$planted alias:$command"
done

printf 'two\n' > "$repo/plain.txt"
printf 'two\n' > "$repo/equals.dat"
printf 'two\n' > "$repo/sub/s.txt"
