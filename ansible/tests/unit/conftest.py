# The collection's unit tests import its code as Ansible does, through ansible_collections:
# when ansible-test runs them, the collection already stands in such a tree; run by pytest from
# this checkout, a temporary tree holds a link to the collection.
#   python3 -m pytest ansible/tests/unit
import atexit
import os
import shutil
import sys
import tempfile

COLLECTION = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def _collection_importable():
    try:
        import ansible_collections.tarn.korvel.plugins  # noqa: F401 pylint: disable=unused-import
        return True
    except ImportError:
        return False


if not _collection_importable():
    _ROOT = tempfile.mkdtemp(prefix="korvel-collection-")
    atexit.register(shutil.rmtree, _ROOT, True)
    os.makedirs(os.path.join(_ROOT, "ansible_collections", "tarn"))
    os.symlink(COLLECTION, os.path.join(_ROOT, "ansible_collections", "tarn", "korvel"))
    sys.path.insert(0, _ROOT)
    # A namespace package already imported keeps the path it was found with.
    for _name in [name for name in sys.modules if name.split(".")[0] == "ansible_collections"]:
        del sys.modules[_name]

# Hypothesis keeps what it learns (its examples, its Unicode tables) in a folder of its own:
# a temporary one, so that a run leaves nothing in the checkout.
try:
    from hypothesis.configuration import set_hypothesis_home_dir
except ImportError:
    pass
else:
    _HYPOTHESIS = tempfile.mkdtemp(prefix="korvel-hypothesis-")
    atexit.register(shutil.rmtree, _HYPOTHESIS, True)
    set_hypothesis_home_dir(_HYPOTHESIS)
