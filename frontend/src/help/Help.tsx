import { useState } from "react";
import { Link, useParams } from "react-router";
import { GUIDES, QUICK_START, SECTIONS, searchGuides, type Block } from "./guides";

export function HelpCenter() {
  const [query, setQuery] = useState("");
  const found = searchGuides(query);
  return (
    <div className="page help">
      <h1>Help Center</h1>
      <p className="muted">Documentation &amp; Guides</p>
      <input
        className="input search"
        type="search"
        placeholder="Search help articles..."
        aria-label="Search help articles..."
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      <section aria-labelledby="quick-start">
        <h2 id="quick-start">Quick Start</h2>
        <ol className="quick-start">
          {QUICK_START.map((path) => {
            const g = GUIDES.find((x) => x.path === path);
            return g ? (
              <li key={path}>
                <Link to={`/help/${path}`}>{g.title}</Link>
              </li>
            ) : null;
          })}
        </ol>
      </section>
      {SECTIONS.map((section) => {
        const guides = found.filter((g) => g.section === section);
        if (guides.length === 0) return null;
        return (
          <section key={section} aria-label={section}>
            <h2>{section}</h2>
            <ul className="card-grid">
              {guides.map((g) => (
                <li key={g.path} className="card">
                  <Link to={`/help/${g.path}`}>
                    <h3>{g.title}</h3>
                  </Link>
                  <p className="muted">{g.description}</p>
                </li>
              ))}
            </ul>
          </section>
        );
      })}
    </div>
  );
}

function BlockView({ block }: { block: Block }) {
  if ("h" in block) return <h2>{block.h}</h2>;
  if ("p" in block) return <p>{block.p}</p>;
  if ("tip" in block) return <p className="tip">{block.tip}</p>;
  if ("img" in block) return <img className="guide-picture" src={block.img} alt={block.alt} />;
  return (
    <ol>
      {block.steps.map((s) => (
        <li key={s}>{s}</li>
      ))}
    </ol>
  );
}

export function GuidePage({ path }: { path?: string }) {
  const params = useParams();
  const guide = GUIDES.find((g) => g.path === (path ?? params.guide));
  if (!guide) throw new Response("", { status: 404, statusText: "Help page not found" });
  return (
    <article className="page help-guide">
      <Link to="/help">Back to Help Center</Link>
      <h1>{guide.title}</h1>
      <p className="muted">{guide.description}</p>
      {guide.body.map((b, i) => (
        <BlockView key={i} block={b} />
      ))}
    </article>
  );
}
