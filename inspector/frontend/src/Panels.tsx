import { Select } from "../../../frontend/src/ui/primitives";
import type { OcrResult } from "./MainScreen";
import {
  distance,
  languageName,
  OCR_FILTERS,
  pointJson,
  regionJson,
  swipeJson,
  type Point,
  type Rect,
  type SwipePath,
} from "./logic";

const plural = (n: number, one: string, many: string) => `${n}${n === 1 ? one : many}`;

export function PointsPanel({ points, onCopy }: { points: Point[]; onCopy: (text: string) => void }) {
  return (
    <section className="panel" data-testid="points-panel">
      <h3 className="panel-title">Points ({points.length})</h3>
      <div className="panel-head">
        <span>Points</span>
        <span className="count">{plural(points.length, " point", " points")}</span>
      </div>
      {points.length === 0 ? (
        <div className="panel-empty">
          <p>No points selected</p>
          <p className="muted">Click on the screenshot to add coordinate points</p>
        </div>
      ) : (
        <ul className="items">
          {points.map((p) => (
            <li key={p.id} className="item" data-testid="point-item">
              <span className="dot" style={{ background: p.color }} />
              <span className="item-index">#{p.index}</span>
              <span className="item-coords">
                ({p.x}, {p.y})
              </span>
              <button type="button" className="copy" aria-label={`Copy point ${p.index}`} onClick={() => onCopy(pointJson(p))}>
                Copy
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function PathsPanel({ paths, onCopy }: { paths: SwipePath[]; onCopy: (text: string) => void }) {
  return (
    <section className="panel" data-testid="paths-panel">
      <h3 className="panel-title">Swipe Paths ({paths.length})</h3>
      <div className="panel-head">
        <span>Swipe Paths</span>
        <span className="count">{plural(paths.length, " path", " paths")}</span>
      </div>
      {paths.length === 0 ? (
        <div className="panel-empty">
          <p>No swipe paths</p>
          <p className="muted">Draw swipe gestures on the screenshot to create paths</p>
        </div>
      ) : (
        <ul className="items">
          {paths.map((p) => (
            <li key={p.id} className="item" data-testid="path-item">
              <span className="dot" style={{ background: p.color }} />
              <span className="item-index">#{p.index}</span>
              <span className="item-coords">
                ({p.startX}, {p.startY}) → ({p.endX}, {p.endY})
              </span>
              <span className="item-distance">{Math.round(distance(p.startX, p.startY, p.endX, p.endY))}px</span>
              <button type="button" className="copy" aria-label={`Copy path ${p.index}`} onClick={() => onCopy(swipeJson(p))}>
                Copy
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

interface OcrProps {
  rect: Rect | null;
  languages: string[];
  language: string;
  filter: string;
  running: boolean;
  result: OcrResult | null;
  onLanguage: (code: string) => void;
  onFilter: (value: string) => void;
  onCopy: (text: string) => void;
}

export function OcrPanel({ rect, languages, language, filter, running, result, onLanguage, onFilter, onCopy }: OcrProps) {
  const chosen = OCR_FILTERS.find((f) => f.value === filter) ?? OCR_FILTERS[0];
  return (
    <section className="panel" data-testid="ocr-panel">
      <h3 className="panel-title">OCR Text Recognition</h3>
      {!rect ? (
        <div className="panel-empty">
          <p>No area selected</p>
          <p className="muted">Draw a rectangle on the screenshot to select text area for OCR</p>
        </div>
      ) : (
        <>
          <div className="block">
            <div className="block-head">
              <span>Selected Region</span>
              <button type="button" className="copy" onClick={() => onCopy(regionJson(rect))}>
                Copy
              </button>
            </div>
            <div className="coords">
              <div>
                <span className="muted">Top-Left</span> ({rect.x}, {rect.y})
              </div>
              <div>
                <span className="muted">Bottom-Right</span> ({rect.x + rect.width}, {rect.y + rect.height})
              </div>
            </div>
          </div>
          <div className="block">
            <div className="block-head">
              <span>OCR Settings</span>
            </div>
            <div className="field">
              <label htmlFor="ocr-language">Language</label>
              <Select
                id="ocr-language"
                label="Language"
                value={language}
                disabled={running}
                onValueChange={onLanguage}
                options={(languages.includes(language) ? languages : [language, ...languages]).map((code) => ({
                  value: code,
                  label: languageName(code),
                }))}
              />
            </div>
            <div className="field">
              <label htmlFor="ocr-filter">OCR Filter</label>
              <Select
                id="ocr-filter"
                label="OCR Filter"
                value={filter}
                disabled={running}
                onValueChange={onFilter}
                options={OCR_FILTERS.map((f) => ({ value: f.value, label: f.label }))}
              />
            </div>
            <div className="filter-info">
              <div className="filter-label">{chosen.label}</div>
              <div className="muted">{chosen.description}</div>
              <div className="filter-example">{chosen.example}</div>
            </div>
          </div>
          <div className="block">
            <div className="block-head">
              <span>OCR Results</span>
            </div>
            {running && !result && <div className="muted">Recognising…</div>}
            {result && (
              <div className="ocr-result" data-testid="ocr-result">
                <div className="result-head">
                  <span className={result.success ? "mark ok" : "mark fail"}>{result.success ? "✓" : "✗"}</span>
                  <span>{languageName(result.language || language)}</span>
                </div>
                {result.success ? (
                  <>
                    <textarea readOnly placeholder="No text detected" value={result.text} data-testid="ocr-text" />
                    <button type="button" className="copy" onClick={() => onCopy(result.text)}>
                      Copy Text
                    </button>
                  </>
                ) : (
                  <div className="ocr-error">
                    <div className="error-title">Error</div>
                    <div>{result.error}</div>
                  </div>
                )}
              </div>
            )}
          </div>
        </>
      )}
    </section>
  );
}
