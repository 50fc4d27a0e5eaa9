// Runs a list of document steps in order and returns {values, error}.
// Called as (<this function>)(<steps as JSON>); no step value is ever script text.
(function (steps) {
    'use strict';
    function find(id) {
        var el = document.getElementById(id);
        if (el || typeof id !== 'string')
            return el;
        var wanted = id.toLowerCase();
        var all = document.querySelectorAll('[id]');
        for (var i = 0; i < all.length; ++i) {
            if (all[i].id.toLowerCase() === wanted)
                return all[i];
        }
        return null;
    }
    function withoutFragment(address) {
        try {
            var url = new URL(address);
            url.hash = '';
            return url.href;
        } catch (e) {
            return String(address).split('#')[0];
        }
    }
    function need(id) {
        var el = find(id);
        if (!el)
            throw new Error('找不到页面元素 "' + id + '"');
        return el;
    }
    var values = [];
    try {
        for (var i = 0; i < steps.length; ++i) {
            var s = steps[i];
            var result = null;
            switch (s.op) {
            case 'inDocument':
                if (withoutFragment(location.href) !== withoutFragment(s.value))
                    return { values: values, error: '页面已更换', gone: true };
                break;
            case 'exists': result = find(s.id) !== null; break;
            case 'value': result = String(need(s.id).value); break;
            case 'setValue': need(s.id).value = s.value; break;
            case 'setChecked': need(s.id).checked = s.value; break;
            case 'setDisabled': need(s.id).disabled = s.value; break;
            case 'setInnerHtml': need(s.id).innerHTML = s.value; break;
            case 'focus': need(s.id).focus(); break;
            case 'click': need(s.id).click(); break;
            case 'text': result = String(need(s.id).textContent).trim(); break;
            case 'clickText': {
                var inside = need(s.id).querySelectorAll('*'), wanted = String(s.value), hit = null;
                for (var k = 0; k < inside.length && !hit; ++k) {
                    if (String(inside[k].textContent).trim() === wanted)
                        hit = inside[k];
                }
                if (!hit)
                    throw new Error('找不到 "' + wanted + '"');
                hit.click();
                break;
            }
            case 'submit': {
                var form = need(s.id);
                if (!(form instanceof HTMLFormElement))
                    throw new Error('页面元素 "' + s.id + '" 不是表单');
                HTMLFormElement.prototype.submit.call(form);
                break;
            }
            case 'appendScript': {
                if (!document.body)
                    throw new Error('页面没有 body 元素');
                var script = document.createElement('script');
                if (s.charset)
                    script.charset = s.charset;
                script.text = s.value;
                document.body.appendChild(script);
                break;
            }
            case 'dispatchEvent': document.dispatchEvent(new Event(String(s.value))); break;
            // The document stays the same through a rewrite, a navigation
            // makes a new one without the mark.
            case 'markSettingsPage': document.quvaSettingsPage = true; break;
            case 'isSettingsPage': result = document.quvaSettingsPage === true; break;
            case 'markOnce': {
                var marks = document.quvaMarks || (document.quvaMarks = Object.create(null));
                result = marks[s.value] !== true;
                marks[s.value] = true;
                break;
            }
            case 'writeDocument':
                document.open();
                document.write(s.value);
                document.close();
                break;
            default:
                throw new Error('unknown step ' + s.op);
            }
            values.push(result);
        }
    } catch (e) {
        return { values: values, error: String(e && e.message || e) };
    }
    return { values: values, error: '' };
})
