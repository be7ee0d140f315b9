// Module placeholder: filled in by its own piece of work.
(function () {
    'use strict';
})();
