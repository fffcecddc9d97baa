#!/usr/bin/env bash
# The collection through its ecosystem's own gates, with Debian's tools and no network:
# ansible-lint's production profile; ansible-test sanity, every test it runs offline, as it runs
# them; and the tests it would run in a virtual environment fetched from the network
# (ansible-doc, import, pep8, pylint, runtime-metadata, validate-modules, yamllint) by their own
# scripts, with ansible-test's own configurations and arguments.
#   CollectionGatesTest.sh <the collection's folder>
set -euo pipefail
source_folder=$(realpath "$1")
sanity=/usr/lib/python3/dist-packages/ansible_test/_util/controller/sanity
python=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
collection=$work/ansible_collections/tarn/korvel
mkdir -p "$(dirname "$collection")"
cp -r "$source_folder" "$collection"
rm -rf "$collection/.git"
find "$collection" -name __pycache__ -prune -exec rm -rf {} +
cd "$collection"
export ANSIBLE_COLLECTIONS_PATH=$work ANSIBLE_NOCOLOR=1 LC_ALL=C.UTF-8 HOME=$work
version=$(sed -n 's/^version: *//p' galaxy.yml)

failures=0
gate() {
  local name=$1
  shift
  local out
  if ! out=$("$@" 2>&1); then
    printf 'FAIL: %s\n%s\n' "$name" "$out"
    failures=$((failures + 1))
  fi
}

# A gate that passes when its command prints nothing (the tools that report and exit 0).
silent() {
  local out
  out=$("$@" 2>&1) || true
  [[ -z $out ]] || { printf '%s\n' "$out"; return 1; }
}

gate "ansible-lint --offline -p" ansible-lint --offline -p --nocolor

network_tests=(ansible-doc import pep8 pylint runtime-metadata validate-modules yamllint)
gate "ansible-test sanity, the tests it runs offline" \
  ansible-test sanity --local --python 3.11 "${network_tests[@]/#/--skip-test=}"

# pep8: pycodestyle with ansible-test's line length and list of codes ignored.
gate pep8 pycodestyle --max-line-length 160 --config /dev/null \
  --ignore "$(paste -sd, "$sanity/pep8/current-ignore.txt")" plugins

# pylint: ansible-test's configuration for a collection and its own checkers.
pylint_run() {
  ANSIBLE_TEST_MODULES_PATH=/usr/lib/python3/dist-packages/ansible/modules \
    ANSIBLE_TEST_MODULE_UTILS_PATH=/usr/lib/python3/dist-packages/ansible/module_utils \
    PYTHONPATH="$sanity/pylint/plugins:$work" \
    "$python" -m pylint --jobs 0 --reports n --score n --max-line-length 160 --max-complexity 20 \
    --rcfile "$sanity/pylint/config/collection.cfg" \
    --load-plugins deprecated,string_format,unwanted,pylint.extensions.mccabe \
    --collection-name tarn.korvel --collection-version "$version" plugins
}
gate pylint pylint_run

# yamllint: ansible-test's linter of YAML files and of the YAML in the plugins' documentation.
yamllint_run() {
  local said
  said=$({ find . -name '*.yml' -o -name '*.yaml'; find plugins -name '*.py'; } | sed 's|^\./||' |
    "$python" "$sanity/yamllint/yamllinter.py")
  "$python" -c 'import json, sys; m = json.loads(sys.argv[1])["messages"]; print(*m, sep="\n"); sys.exit(bool(m))' "$said"
}
gate yamllint yamllint_run

# runtime-metadata: meta/runtime.yml as ansible-test's schema reads it.
gate runtime-metadata silent sh -c "printf 'meta/runtime.yml\n' | '$python' '$sanity/code-smell/runtime-metadata.py'"

# validate-modules: each module's documentation against the options its code takes. The
# collection is not under the GPL (its LICENSE), so the check for a GPLv3 header does not apply.
validate_run() {
  local said
  said=$(PYTHONPATH="$sanity/validate-modules" "$python" "$sanity/validate-modules/validate.py" \
    --format json --arg-spec --collection ansible_collections/tarn/korvel --collection-version "$version" \
    plugins/modules/*.py)
  "$python" -c '
import json, sys
errors = [(path, e["code"], e["msg"]) for path, found in json.loads(sys.argv[1]).items()
          for e in found["errors"] if e["code"] != "missing-gplv3-license"]
print(*errors, sep="\n")
sys.exit(bool(errors))' "$said"
}
gate validate-modules validate_run

# ansible-doc: every module's and the action's documentation as ansible-doc reads it.
for module in plugins/modules/*.py; do
  name=$(basename "$module" .py)
  gate "ansible-doc $name" ansible-doc -t module "tarn.korvel.$name"
done

# import: every module, module_utils and plugin imports as Ansible imports it on the controller,
# with no import of its own but the standard library's and ansible's.
import_run() {
  local file module
  for file in $(find plugins -name '*.py' ! -name '__init__.py' | sort); do
    module=ansible_collections.tarn.korvel.${file%.py}
    "$python" -I -c '
import importlib, sys
from ansible.utils.collection_loader._collection_finder import _AnsibleCollectionFinder
_AnsibleCollectionFinder(paths=[sys.argv[1]])._install()
importlib.import_module(sys.argv[2])' "$work" "${module//\//.}" || return 1
  done
}
gate import import_run

# import, module context: the modules and module_utils as ansible-test imports them for a
# workstation, with ansible-test's own importer, a Python of the standard library and ansible
# alone (no jinja2, nothing of the controller's), and only module_utils allowed to import.
module_import_run() {
  mkdir -p "$work/module-context/site" "$work/module-context/tmp"
  ln -sfn /usr/lib/python3/dist-packages/ansible "$work/module-context/site/ansible"
  find plugins/module_utils plugins/modules -name '*.py' ! -name '__init__.py' | sort |
    SANITY_TEMP_PATH=$work/module-context/tmp SANITY_IMPORTER_TYPE=module \
      SANITY_COLLECTION_FULL_NAME=tarn.korvel ANSIBLE_COLLECTIONS_PATH=$work \
      SANITY_EXTERNAL_PYTHON=$python \
      SANITY_YAML_TO_JSON=/usr/lib/python3/dist-packages/ansible_test/_util/controller/tools/yaml_to_json.py \
      PYTHONPATH=$work/module-context/site "$python" -S \
      /usr/lib/python3/dist-packages/ansible_test/_util/target/sanity/import/importer.py
}
gate "import, module context" module_import_run

if ((failures > 0)); then
  echo "$failures gates failed"
  exit 1
fi
echo "the collection passes ansible-lint and every sanity test"
