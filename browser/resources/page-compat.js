// The hosted pages spell element ids in varying letter case and expect the
// lookup to find them anyway; an exact match still wins.
(function () {
    'use strict';
    var exact = Document.prototype.getElementById;
    Document.prototype.getElementById = function (id) {
        var el = exact.call(this, id);
        if (el || typeof id !== 'string')
            return el;
        var wanted = id.toLowerCase();
        var all = this.querySelectorAll('[id]');
        for (var i = 0; i < all.length; ++i) {
            if (all[i].id.toLowerCase() === wanted)
                return all[i];
        }
        return null;
    };
})();
